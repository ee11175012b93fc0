#pragma once

#include <QString>
#include <optional>

namespace vel {

// Which links that arrive in synced text (descriptions, card texts, messages, checklists) the
// application is willing to open. Only http, https, mailto, tel and the application's own
// vel:// links open; every other scheme (javascript:, file:, data:, custom handlers...) is
// refused, and so is a link that cannot be percent-decoded.
class LinkPolicy {
public:
    // The percent-decoded text (UTF-8), or none when a "%" is not followed by two hexadecimal
    // digits or the decoded bytes are not valid UTF-8.
    static std::optional<QString> tryPercentDecode(const QString &text);

    // The link's scheme in lower case ("" when it has none).
    static QString schemeOf(const QString &link);

    // True when the link may be opened (see above).
    static bool isOpenable(const QString &link);
    // The form of an openable link that is handed to the desktop: a mail link keeps only its
    // subject, body, cc and bcc fields (an "attach" or any other field a mail program might
    // act on is dropped); other links are as they are.
    static QString openableForm(const QString &link);

    // Links of the application's own pages (help centre, legal texts, bot pages): an https
    // address with a host, nothing else.
    static bool isSecureWebPage(const QString &link);
    // A mail link to an explicit address ("mailto:" followed by the address).
    static bool isMailAddress(const QString &link);
};

} // namespace vel
