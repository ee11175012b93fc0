// The form of a mail link handed to the desktop: only the fields a mail link is for.
#include "core/helpers/link_policy.h"

#include <gtest/gtest.h>

using namespace vel;

namespace mailto_query_test {

TEST(MailtoQuery, OnlySubjectBodyCcAndBccReachTheMailProgram) {
    const struct {
        const char *link;
        const char *opened;
    } cases[] = {
            {"mailto:x@y.z?attach=/etc/passwd", "mailto:x@y.z"},
            {"mailto:x@y.z?subject=Hi&attach=%2Fetc%2Fpasswd&body=Text%20here",
             "mailto:x@y.z?subject=Hi&body=Text%20here"},
            {"mailto:x@y.z?ATTACHMENT=a&Attach=b&%61ttach=c&cc=c@d.e&BCC=f@g.h", "mailto:x@y.z?cc=c@d.e&BCC=f@g.h"},
            {"mailto:x@y.z?to=other@evil.io&in-reply-to=1&subject=s", "mailto:x@y.z?subject=s"},
            {"mailto:x@y.z?%ZZ=1&subject=s", "mailto:x@y.z?subject=s"}, // an undecodable name goes
            {"mailto:x@y.z?subject=s#attach=/etc/passwd", "mailto:x@y.z?subject=s"},
            {"MAILTO:x@y.z?attach=a", "MAILTO:x@y.z"},
            {"mailto:x@y.z", "mailto:x@y.z"},
            // Other links are not touched.
            {"https://a.b/?attach=1", "https://a.b/?attach=1"},
            {"tel:+123?x=1", "tel:+123?x=1"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(LinkPolicy::openableForm(QString::fromUtf8(c.link)), QString::fromUtf8(c.opened)) << c.link;
}

} // namespace mailto_query_test
