// Session, account and organisation messages, and the photo and file transfer records.

#include "domain/models/auth/change_password/change_user_password_response.h"
#include "domain/models/auth/check_login/check_login_response.h"
#include "domain/models/auth/create_user/create_user_response.h"
#include "domain/models/change_board_owner_request/change_board_owner.h"
#include "domain/models/change_project_owner/change_project_owner_request.h"
#include "domain/models/create_session/create_session_response.h"
#include "domain/models/download_photo_request/download_photo_request.h"
#include "domain/models/session_exist/session_exist_response.h"
#include "domain/models/upload_photo_request/upload_photo_request.h"
#include "domain/models/upload_photo_response/upload_photo_response.h"
#include "record_samples.h"

#include <gtest/gtest.h>

namespace vel {
namespace {

using test::keysOf;
using test::with;
using test::without;

// The second argument lists keys that an answer may leave out. It agrees with the tests below,
// where for instance SessionExistResponse decodes without result and error_string but not without
// error_code.
TEST(AccountMessages, EveryKeyOfEveryAnswer) {
    test::checkEveryKey<CreateSessionResponse>(Json::parse(R"({"uid_session":"S","error_code":0,"error_string":""})"));
    test::checkEveryKey<SessionExistResponse>(Json::parse(R"({"result":"ok","error_code":0,"error_string":""})"),
                                              {"result", "error_string"});
    test::checkEveryKey<CreateUserResponse>(Json::parse(
            R"({"error_code":0,"error_string":"","login":"l","password":"p","uid_session":"s","name":"n","is_new_user":false})"));
    test::checkEveryKey<CheckLoginResponse>(Json::parse(R"({"error_code":0,"error_string":"","result":"no"})"),
                                            {"result"});
    test::checkEveryKey<ChangeUserPasswordResponse>(Json::parse(R"({"error_code":0,"error_string":""})"));
    test::checkEveryKey<ReturnCodeResult>(Json::parse(R"({"error_code":0,"error_string":""})"));
    test::checkEveryKey<RemoveEmployeeResponse>(Json::parse(R"({"error_code":0,"error_string":""})"));
    test::checkEveryKey<UpdateEmpRoleResponse>(Json::parse(R"({"error_code":0,"error_string":""})"));
    test::checkEveryKey<UploadPhotoResponse>(
            Json::parse(
                    R"({"error_code":0,"error_string":"","list_change_objects":[],"list_failed_objects":[],"list_delete_objects":[],)"
                    R"("list_related_task_objects":[],"list_related_contact_objects":[],"list_related_card_objects":[]})"),
            {"list_related_task_objects", "list_related_contact_objects", "list_related_card_objects"});
}

TEST(AccountMessages, CreateSessionAndSessionExists) {
    // An answer that reports an error still decodes into a record; the caller learns of it from
    // errorCode. Only a malformed answer throws.
    const auto s =
            CreateSessionResponse::fromJson(Json::parse(R"({"uid_session":"","error_code":3,"error_string":""})"));
    EXPECT_EQ(s.errorCode, create_session_code::authorisationExpired);
    EXPECT_EQ(s.uidSession, "");
    // This decoder accepts 0.0 as 0, unlike the plain decoders further down, which reject it.
    EXPECT_EQ(CreateSessionResponse::fromJson(Json::parse(R"({"uid_session":"X","error_code":0.0,"error_string":""})"))
                      .errorCode,
              0);
    const auto open = CreateSessionResponse::fromJson(
            Json::parse(R"({"uid_session":"SESSION-ID","error_code":0,"error_string":""})"));
    // The text form hides the session uid, so it does not end up in a log, while the JSON form has
    // to keep it.
    EXPECT_EQ(open.toString(), "CreateSessionResponse(uidSession: *****, errorCode: 0, errorString: )");
    EXPECT_EQ(open.toJson().dump(), R"({"uid_session":"SESSION-ID","error_code":0,"error_string":""})");
    // uid_session may be empty but not absent.
    EXPECT_THROW(CreateSessionResponse::fromJson(Json::parse(R"({"error_code":0,"error_string":""})")), DecodeError);

    const auto e = SessionExistResponse::fromJson(Json::parse(R"({"error_code":0})"));
    // The error code alone decides: the answer has no result at all, and 0 is enough for the
    // session to exist.
    EXPECT_TRUE(e.sessionExists());
    // Absent optional values are written as null, so the keys are present in the output even
    // though the input lacked them.
    EXPECT_EQ(e.toJson().dump(), R"({"result":null,"error_code":0,"error_string":null})");
    EXPECT_THROW(SessionExistResponse::fromJson(Json::parse(R"({"result":"ok"})")), DecodeError);
}

TEST(AccountMessages, CreateUserMasksItsSecrets) {
    const Json j = Json::parse(
            R"({"error_code":0,"error_string":"","login":"new@x","password":"pw-123","uid_session":"S-9","name":"N","is_new_user":true})");
    const auto u = CreateUserResponse::fromJson(j);
    EXPECT_EQ(u.password, "pw-123");
    // Comparing the dumped text also pins the order of the keys, not just their values.
    EXPECT_EQ(u.toJson().dump(), j.dump());
    EXPECT_EQ(
            u.toString(),
            "CreateUserResponse(errorCode: 0, errorString: , login: new@x, password: *****, uidSession: *****, name: N, isNewUser: true)");
    // The text "true" is not converted to a boolean; a value of the wrong type makes decoding
    // fail.
    EXPECT_THROW(CreateUserResponse::fromJson(with(j, "is_new_user", "true")), DecodeError);
    EXPECT_EQ(CreateUserResponse::fromJson(with(j, "is_new_user", false)).isNewUser, false);
}

TEST(AccountMessages, CheckLogin) {
    const auto yes = CheckLoginResponse::fromJson(Json::parse(R"({"error_code":0,"error_string":"","result":"yes"})"));
    EXPECT_EQ(yes.result, CheckLoginResult::yes);
    EXPECT_EQ(yes.toString(), "CheckLoginResponse(errorCode: 0, errorString: , result: CheckLoginResult.yes)");
    EXPECT_EQ(yes.toJson().dump(), R"({"error_code":0,"error_string":"","result":"yes"})");
    // A record survives the way to JSON and back, and equal records must have equal hashes or they
    // would be lost in hashed containers.
    EXPECT_EQ(yes, CheckLoginResponse::fromJson(yes.toJson()));
    EXPECT_EQ(yes.hash(), CheckLoginResponse::fromJson(yes.toJson()).hash());
    // A missing result is kept apart from yes and no: the field stays empty and is written as
    // null.
    const auto none = CheckLoginResponse::fromJson(Json::parse(R"({"error_code":0,"error_string":""})"));
    EXPECT_FALSE(none.result.has_value());
    EXPECT_TRUE(none.toJson()["result"].is_null());
    // A try block instead of EXPECT_THROW, because the wording of the error is checked too. FAIL
    // ends the test if nothing is thrown.
    try {
        // Values are matched with their exact case, so YES is refused although yes is known.
        CheckLoginResponse::fromJson(Json::parse(R"({"error_code":0,"error_string":"","result":"YES"})"));
        FAIL() << "decoded";
    } catch (const DecodeError &e) {
        EXPECT_EQ(e.detail(), "`YES` is not one of the supported values: yes, no");
    }
}

TEST(AccountMessages, PlainDecodersDemandWholeCodes) {
    // 0.0 equals a whole number, yet it is refused: these decoders want the JSON value itself to
    // be an integer.
    EXPECT_THROW(ChangeUserPasswordResponse::fromJson(Json::parse(R"({"error_code":0.0,"error_string":""})")),
                 DecodeError);
    // A wrong password needs both the text and a code other than 0. The same text with code 0,
    // checked next, does not count.
    const auto p = ChangeUserPasswordResponse::fromJson(
            Json::parse(R"({"error_code":1,"error_string":"ERROR_INVALID_NAME_OR_PASSWORD"})"));
    EXPECT_TRUE(p.isWrongPassword());
    EXPECT_FALSE(ChangeUserPasswordResponse::fromJson(
                         Json::parse(R"({"error_code":0,"error_string":"ERROR_INVALID_NAME_OR_PASSWORD"})"))
                         .isWrongPassword());
    EXPECT_EQ(ReturnCodeResult::fromJson(Json::parse(R"({"error_code":10,"error_string":"x"})")).errorCode, 10);
    // 1e1 equals 10, but a JSON parser reads the exponent form as floating point, so it is refused
    // like 0.0.
    EXPECT_THROW(ReturnCodeResult::fromJson(Json::parse(R"({"error_code":1e1,"error_string":"x"})")), DecodeError);
    EXPECT_THROW(ReturnCodeResult::fromJson(Json::parse(R"({"error_code":0})")), DecodeError);

    // The text may be anything, but it has to be there and has to be a string, as the two failing
    // cases that follow show.
    EXPECT_EQ(ChangeBoardOwnerResponse::fromJson(Json::parse(R"({"error_code":0,"error_string":"any"})")).errorCode, 0);
    EXPECT_THROW(ChangeBoardOwnerResponse::fromJson(Json::parse(R"({"error_code":0})")), DecodeError);
    EXPECT_THROW(ChangeBoardOwnerResponse::fromJson(Json::parse(R"({"error_code":0,"error_string":1})")), DecodeError);
    EXPECT_THROW(ChangeBoardOwnerResponse::fromJson(Json::parse(R"({"error_code":1.0,"error_string":""})")),
                 DecodeError);
}

TEST(OrganisationMessages, RequestsGoldenJson) {
    // No password is given, and the key is still sent, as null. userpassword is sent as an empty
    // text by default.
    const AddEmployeeRequest add{.sessionUid = "S", .login = "me@x", .name = "New", .email = "new@x"};
    EXPECT_EQ(
            add.toJson().dump(),
            R"({"str_uid_session":"S","login":"me@x","password":null,"name":"New","email":"new@x","userpassword":""})");
    // With a password the same key carries the text. The address to change from is email, and
    // email_new stays empty unless set.
    const RemoveEmployeeRequest remove{.sessionUid = "S", .login = "me@x", .password = QString("pw"), .email = "old@x"};
    EXPECT_EQ(remove.toJson().dump(),
              R"({"str_uid_session":"S","login":"me@x","password":"pw","email":"old@x","email_new":""})");
    // Both the session uid and the password are masked, while the addresses stay readable.
    EXPECT_EQ(remove.toString(),
              "RemoveEmployeeRequest(sessionUid: *****, login: me@x, password: *****, email: old@x, emailNew: )");
    // Changing a single field, one left at its default in the original, is enough to make two
    // requests unequal.
    auto other = remove;
    other.emailNew = "x";
    EXPECT_NE(other, remove);
    // The flag travels as the text "0" or "1" and not as a JSON boolean, which is why flagText
    // makes the value.
    const UpdateEmpRoleRequest role{
            .sessionUid = "S", .login = "me@x", .email = "e@x", .flagAdmin = UpdateEmpRoleRequest::flagText(false)};
    EXPECT_EQ(role.toJson().dump(),
              R"({"str_uid_session":"S","login":"me@x","password":null,"email_emp":"e@x","flag_admin":"0"})");
    EXPECT_EQ(UpdateEmpRoleRequest::flagText(true), "1");
    const ChangeBoardOwnerRequest board{.sessionUid = "S", .login = "me@x", .uidBoard = "B", .emailNewOwner = "o@x"};
    EXPECT_EQ(board.toJson().dump(),
              R"({"str_uid_session":"S","login":"me@x","password":null,"uid_board":"B","email_new_owner":"o@x"})");
    // Has the same shape as the board request, but the uid goes under uid_prj instead of
    // uid_board.
    const ChangeProjectOwnerRequest project{.sessionUid = "S", .login = "me@x", .uidPrj = "P", .emailNewOwner = "o@x"};
    EXPECT_EQ(project.toJson().dump(),
              R"({"str_uid_session":"S","login":"me@x","password":null,"uid_prj":"P","email_new_owner":"o@x"})");
}

TEST(OrganisationMessages, Answers) {
    const auto role = UpdateEmpRoleResponse::fromJson(Json::parse(R"({"error_code":0,"error_string":""})"));
    // The text form says errorMsg, while the JSON key is error_string.
    EXPECT_EQ(role.toString(), "UpdateEmpRoleResponse(errorCode: 0, errorMsg: )");
    EXPECT_EQ(role.toJson().dump(), R"({"error_code":0,"error_string":""})");
    // This decoder takes fractional codes and cuts them off: 2.9 becomes 2 and is not rounded to
    // 3.
    EXPECT_EQ(RemoveEmployeeResponse::fromJson(Json::parse(R"({"error_code":2.9,"error_string":"x"})")).errorCode, 2);
    EXPECT_THROW(RemoveEmployeeResponse::fromJson(Json::parse(R"({"error_code":2})")), DecodeError);

    // Code 10 is enough by itself, whatever the text. With another code the text decides: it is
    // searched without regard to case, in English and in Russian, and a general "failure" does not
    // match.
    EXPECT_TRUE(isOtherOrganisationRefusal(10, ""));
    EXPECT_TRUE(isOtherOrganisationRefusal(1, "User belongs to ANOTHER Organization"));
    EXPECT_TRUE(isOtherOrganisationRefusal(1, "Сотрудник из другой организации"));
    EXPECT_FALSE(isOtherOrganisationRefusal(1, "failure"));
}

TEST(TransferMessages, UploadFormFields) {
    // For one's own photo the login is used three times: as the name, as the photo's owner and as
    // the creator.
    const auto own = UploadPhotoRequest::forOwnPhoto("S", "me@x", QString("pw"));
    const UploadForm form = uploadForm(own, QString("/tmp/photos/me.jpg"));
    // The order of the form fields is pinned too. The JSON form has nine keys, but file_uid,
    // foto_uid and file_usn_entity are null here and are left out of the form, which leaves these
    // six.
    const QList<QPair<QString, QString>> expected{{"str_uid_session", "S"},  {"name", "me@x"},
                                                  {"password", "pw"},        {"foto_login", "me@x"},
                                                  {"email_creator", "me@x"}, {"foto_usn_entity", "0"}};
    EXPECT_EQ(form.fields, expected);
    // Only the last part of the path is sent as the file name.
    EXPECT_EQ(form.fileName, "me.jpg");
    EXPECT_EQ(form.contentType, "text/plain");
    EXPECT_TRUE(form.hasFile);
    EXPECT_EQ(own.toJson().size(), 9u);
    EXPECT_TRUE(own.toJson()["file_uid"].is_null());

    const auto cover = UploadPhotoRequest::forBoardCover("S", "me@x", std::nullopt, "C1", 7);
    // Without a path the form still names a placeholder file, and hasFile tells the sender that
    // there is nothing to read from disk. The missing password is left out of the fields as well.
    const UploadForm empty = uploadForm(cover, std::nullopt);
    EXPECT_EQ(empty.fileName, "empty.txt");
    EXPECT_FALSE(empty.hasFile);
    EXPECT_EQ(empty.fields.size(), 5);
    // The version number 7 is sent as text.
    EXPECT_EQ(empty.fields.back(), (QPair<QString, QString>{"foto_usn_entity", "7"}));

    // For a file the version goes to file_usn_entity and the three foto_ keys are null; for a
    // photo or a cover it goes to foto_usn_entity.
    const auto file = UploadPhotoRequest::forFile("S", "me@x", QString("pw"), "F1", "author@x", 12);
    EXPECT_EQ(
            file.toJson().dump(),
            R"({"str_uid_session":"S","name":"me@x","password":"pw","file_uid":"F1","foto_uid":null,"foto_login":null,)"
            R"("email_creator":"author@x","file_usn_entity":"12","foto_usn_entity":null})");
    EXPECT_FALSE(file.toString().contains("pw"));
}

TEST(TransferMessages, UploadAnswer) {
    // One related list is null and another is absent. Both are accepted, and both count as no
    // value, which is not the same as the empty list of related tasks.
    const Json j = Json::parse(R"({"error_code":0,"error_string":"","list_change_objects":[{"usn":"5","name":"a"}],)"
                               R"("list_failed_objects":[],"list_delete_objects":[{"a":"C1","b":"C2"}],)"
                               R"("list_related_task_objects":[],"list_related_contact_objects":null})");
    const auto r = UploadPhotoResponse::fromJson(j);
    EXPECT_EQ(r.listChangeObjects[0].value("usn"), QString("5"));
    EXPECT_FALSE(r.listRelatedCardObjects.has_value());
    EXPECT_TRUE(r.toJson()["list_related_card_objects"].is_null());
    EXPECT_EQ(r.toJson()["list_related_task_objects"], Json::array());
    // The input has seven keys. The output has eight, because the absent card list is written as
    // null.
    EXPECT_EQ(keysOf(r.toJson()).size(), 8u);
    // The uids are the values of each object, whatever its keys are called: a and b here yield C1
    // and C2.
    EXPECT_EQ(r.coverUidsToDelete(), (QStringList{"C1", "C2"}));
    // The values inside the objects have to be strings; a numeric usn fails the whole answer.
    EXPECT_THROW(UploadPhotoResponse::fromJson(with(j, "list_change_objects", Json::parse(R"([{"usn":5}])"))),
                 DecodeError);
    // The list of deleted objects is compulsory, although it may be empty, as the next check
    // shows.
    EXPECT_THROW(UploadPhotoResponse::fromJson(without(j, "list_delete_objects")), DecodeError);
    EXPECT_TRUE(
            UploadPhotoResponse::fromJson(with(j, "list_delete_objects", Json::array())).coverUidsToDelete().isEmpty());
    // The same object with its keys in another order. Equality ignores that order, so the hash has
    // to ignore it too.
    const auto reordered =
            UploadPhotoResponse::fromJson(with(j, "list_change_objects", Json::parse(R"([{"name":"a","usn":"5"}])")));
    EXPECT_EQ(reordered, r);
    EXPECT_EQ(reordered.hash(), r.hash());
    // The text form, in contrast, keeps the keys in the order in which they arrived.
    EXPECT_TRUE(r.toString().contains("listChangeObjects: [{usn: 5, name: a}]"));
}

TEST(TransferMessages, DownloadRequest) {
    const DownloadPhotoRequest d{.sessionUid = "S", .login = "me@x", .password = QString("pw"), .fileUid = "F1"};
    // The keys of a photo are sent as null when a file is asked for, so the set of keys stays the
    // same for both uses.
    EXPECT_EQ(
            d.toJson().dump(),
            R"({"str_uid_session":"S","name":"me@x","password":"pw","file_uid":"F1","foto_uid":null,"foto_login":null})");
    // The header may occur more than once, and the first value counts. With no value, or with one
    // that is not a number, the result is empty and not 0, so an unknown version cannot pass for a
    // real one.
    EXPECT_EQ(download::photoVersionFromHeader({"17", "3"}), 17);
    EXPECT_EQ(download::photoVersionFromHeader({}), std::nullopt);
    EXPECT_EQ(download::photoVersionFromHeader({"x"}), std::nullopt);
}

} // namespace
} // namespace vel
