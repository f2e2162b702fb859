// Localised texts of the editor model. The model names each text by its English key; the application
// installs a localizer (its translation catalogue) once at start-up. Without one, or when the localizer
// has no translation, the key itself is the text.

#pragma once

#include <functional>
#include <string>
#include <string_view>

// Gives the translation of `key`, or an empty text when it has none.
using KELocalizer = std::function<std::string(std::string_view key)>;

// The translation of `key`, or `key` itself. Any thread.
std::string KELocalizedString(std::string_view key);

// Installs `localizer` for the whole process and returns the one it replaces; an empty function removes it.
KELocalizer KESetLocalizer(KELocalizer localizer);
