/*
 * English unless the first non-empty of LC_ALL, LC_MESSAGES and LANG starts with "ru".
 */
#include "pelmar/platform/locale_language.h"

#include <cstdlib>
#include <string_view>

namespace pelmar {

bool localePrefersEnglish() {
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(name);
        if (value && *value)
            return !std::string_view(value).starts_with("ru");
    }
    return true;
}

}  // namespace pelmar
