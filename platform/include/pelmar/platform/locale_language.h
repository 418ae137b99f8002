// The language the user's locale asks for, for an installation whose "Language" setting is not
// set yet.
#pragma once

namespace pelmar {

// False (Russian) when the first of LC_ALL, LC_MESSAGES and LANG that is set names a Russian
// locale ("ru", "ru_RU.UTF-8"...); true (English) for any other locale, "C" and none.
bool localePrefersEnglish();

}  // namespace pelmar
