#pragma once
// Numbers read back from captions, which show them in the user's locale.

#include <QString>
#include <string>

#include "core/NumberText.h"

namespace gyro::ui {

// The number at the start of a caption written with the locale's decimal separator.
inline double ShownNumber(const QString& caption) {
    std::string text = caption.toStdString();
    const char point = LocaleDecimalPoint();
    for (char& c : text)
        if (c == point) c = '.';
    return LeadingNumber(text);
}

}  // namespace gyro::ui
