#pragma once

// The voice capture's own texts in the four interface languages.

#include <QString>

namespace vel::voice_ui::texts {

QString speak();
QString releaseToSave();
QString cancel();
QString finish();
QString assign();
QString performer();
QString accessTitle();
QString accessText();

} // namespace vel::voice_ui::texts
