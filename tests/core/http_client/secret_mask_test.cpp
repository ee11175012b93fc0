/*
 * Checks the two halves of secret masking: isSecretKey decides from a name whether its value must
 * be hidden, and maskSecrets rewrites a whole text. The name test runs over two lists, one that
 * must match and one that must not. The text tests are rows of a table, each holding an input and
 * the exact output expected, fed one at a time through a parameterized fixture. A last test builds
 * a text of about a million characters, too large for a table row, and checks only its end and the
 * absence of the secret.
 */
#include "core/utils/logger/secret_mask.h"

#include <gtest/gtest.h>

using vel::isSecretKey;
using vel::maskSecrets;

TEST(SecretKey, NamesOfSecrets) {
    // The same words appear in snake, camel, kebab and upper case, in the plural and with a ".key"
    // suffix, so a matcher that handles a single naming style fails here. EXPECT_TRUE does not
    // stop the loop, and the streamed name tells which entries failed.
    for (const char *name : {"password",
                             "old_password",
                             "new_password",
                             "uid_session",
                             "str_uid_session",
                             "user_token",
                             "userToken",
                             "pushToken",
                             "access_token",
                             "refresh-token",
                             "tokens",
                             "Authorization",
                             "proxy-authorization",
                             "Cookie",
                             "Set-Cookie",
                             "client_secret",
                             "X-Api-Key",
                             "PASSWORD",
                             "pass",
                             "pwd",
                             "user_pwd",
                             "userToken.key",
                             "sessionId.key",
                             "aiUserAccessToken.key",
                             "userPassword.key"})
        EXPECT_TRUE(isSecretKey(QString::fromUtf8(name))) << name;
    // Near misses that guard against matching by plain substring: "tokenType" contains "token",
    // "bypass" and "compass" end in "pass", "keyboard" starts with "key", and "uid_task" shares
    // its prefix with "uid_session". "userLogin.key" shows that the ".key" suffix alone does not
    // make a name secret.
    for (const char *name : {"login", "email", "uid", "tokenType", "name", "action", "Content-Type", "str_order",
                             "keyboard", "uid_task", "", "userLogin.key", "bypass", "compass", ".key"})
        EXPECT_FALSE(isSecretKey(QString::fromUtf8(name))) << name;
}

// One table row. The fields only point at their text, so they need storage that outlives the test
// run; string literals have it.
struct MaskCase {
    const char *label;
    const char *input;
    // The complete output, not just the masked part, so a change to the text around a secret fails
    // the row too. It must not be null, because a std::string is built from it.
    const char *expected;
};

class MaskSecretsTable : public testing::TestWithParam<MaskCase> {};

TEST_P(MaskSecretsTable, Masks) {
    const MaskCase &c = GetParam();
    // Both sides become std::string, so the comparison is by content rather than by pointer and a
    // failure prints readable text.
    EXPECT_EQ(maskSecrets(QString::fromUtf8(c.input)).toStdString(), std::string(c.expected)) << c.label;
}

// The mask is five asterisks whatever the value's length, and the format decides where a value
// ends: "&" in a form body, "," or "}" in a printed map, the boundary or the end of the text in
// multipart. In JSON a number, literal or array becomes a quoted string, so 12345 turns into
// "*****" and the object still parses, while null is kept. A header that starts a line, or follows
// the "HEADERS:" heading, is masked to the line end; inside other text "sid=S2 and more" loses
// only "sid=S2".
INSTANTIATE_TEST_SUITE_P(
        Everywhere, MaskSecretsTable,
        testing::Values(
                MaskCase{"plain text untouched", "REQUEST\nURL: http://h/x?action=ProcessAll",
                         "REQUEST\nURL: http://h/x?action=ProcessAll"},
                MaskCase{"top-level json", R"({"login":"a@b.c","password":"p@ss \"w\"","uid_session":"S-1"})",
                         R"({"login":"a@b.c","password":"*****","uid_session":"*****"})"},
                MaskCase{"indented json", "{\n  \"old_password\": \"a\",\n  \"new_password\": \"b\"\n}",
                         "{\n  \"old_password\": \"*****\",\n  \"new_password\": \"*****\"\n}"},
                MaskCase{
                        "nested json",
                        R"({"user":{"str_uid_session":"S","user_token":"T","name":"n"},"list":[{"pushToken":"P"}]})",
                        R"({"user":{"str_uid_session":"*****","user_token":"*****","name":"n"},"list":[{"pushToken":"*****"}]})"},
                MaskCase{"numbers, literals and arrays", R"({"password":12345,"token":true,"tokens":["a","b"],"n":1})",
                         R"({"password":"*****","token":"*****","tokens":"*****","n":1})"},
                MaskCase{"null stays null", R"({"user_token":null})", R"({"user_token":null})"},
                MaskCase{"json quoted in a string", R"(error: "{\"password\":\"p\",\"x\":1}")",
                         R"(error: "{\"password\":\"*****\",\"x\":1}")"},
                MaskCase{"form body", "login=a%40b&password=p%26q&uid_session=S&x=1",
                         "login=a%40b&password=*****&uid_session=*****&x=1"},
                MaskCase{"percent-encoded name", "old%5Fpassword=abc&y=2", "old%5Fpassword=*****&y=2"},
                MaskCase{"query string", "GET http://h/api?user_token=T1&action=x failed",
                         "GET http://h/api?user_token=*****&action=x failed"},
                MaskCase{"query after another value", "URL: http://h/a?action=x?user_token=T2\nnext",
                         "URL: http://h/a?action=x?user_token=*****\nnext"},
                MaskCase{"header lines", "HEADERS:\nAuthorization: Basic dXNlcjpwYXNz\nCookie: a=b; c=d\nAccept: */*",
                         "HEADERS:\nAuthorization: *****\nCookie: *****\nAccept: */*"},
                MaskCase{"bearer anywhere", "sent with Bearer eyJhbGciOi.J9x-y_z= to host",
                         "sent with Bearer ***** to host"},
                MaskCase{"printed map", "{login: a, password: secret1, str_uid_session: S}",
                         "{login: a, password: *****, str_uid_session: *****}"},
                MaskCase{"multipart field",
                         "--b\r\nContent-Disposition: form-data; name=\"password\"\r\n\r\nhunter2\r\n--b\r\n"
                         "Content-Disposition: form-data; name=\"login\"\r\n\r\nme\r\n--b--",
                         "--b\r\nContent-Disposition: form-data; name=\"password\"\r\n\r\n*****\r\n--b\r\n"
                         "Content-Disposition: form-data; name=\"login\"\r\n\r\nme\r\n--b--"},
                MaskCase{"already masked is stable", R"({"password":"*****"})", R"({"password":"*****"})"},
                MaskCase{"set-cookie as the first header after the heading",
                         "STATUS CODE: 200\nHEADERS: set-cookie: sid=S1; Path=/\ncontent-type: text/plain\n",
                         "STATUS CODE: 200\nHEADERS: set-cookie: *****\ncontent-type: text/plain\n"},
                MaskCase{"first header inside a line", "response headers: set-cookie: sid=S2 and more",
                         "response headers: set-cookie: ***** and more"},
                MaskCase{
                        "own storage keys",
                        R"({"userToken.key":"T","sessionId.key":"S","aiUserAccessToken.key":"A","userLogin.key":"me"})",
                        R"({"userToken.key":"*****","sessionId.key":"*****","aiUserAccessToken.key":"*****","userLogin.key":"me"})"},
                MaskCase{"short names", "pass=p1&pwd=p2&user=u", "pass=*****&pwd=*****&user=u"},
                MaskCase{
                        "multipart value over several lines up to the boundary",
                        "--b\r\nContent-Disposition: form-data; name=\"pwd\"\r\nContent-Type: text/plain\r\n\r\nl1\r\nl2\r\n--b--",
                        "--b\r\nContent-Disposition: form-data; name=\"pwd\"\r\nContent-Type: text/plain\r\n\r\n*****\r\n--b--"},
                MaskCase{"multipart value to the end", "Content-Disposition: form-data; name=\"password\"\n\nhunter2",
                         "Content-Disposition: form-data; name=\"password\"\n\n*****"}));

TEST(MaskSecrets, LongMultipartRunsStayCorrect) {
    // A megabyte of field headers without a blank line or a boundary, then a real field: the
    // masking stays one pass and still finds the value at the end.
    QString text;
    // Each copy ends in a single line break, so repeating it never produces the blank line that
    // would start a value. At 49 characters a copy, the loop stops after 20409 copies, at 1000041
    // characters.
    const QString header = QStringLiteral("Content-Disposition: form-data; name=\"password\"\r\n");
    while (text.size() < 1'000'000) text += header;
    // The last header already ended its line, so this leading line break makes the blank line, and
    // "hunter2" becomes that field's value. No boundary follows, so the value runs to the end of
    // the text.
    text += QStringLiteral("\r\nhunter2");
    const QString masked = maskSecrets(text);
    EXPECT_FALSE(masked.contains(QStringLiteral("hunter2")));
    // The check above would also pass if the tail had been cut off; this one requires the blank
    // line to survive with the mask right after it.
    EXPECT_TRUE(masked.endsWith(QStringLiteral("\r\n\r\n*****")));
}
