// Where the stand-ins keep their files (event lines, the last good remote settings): the game's data
// directory. Empty, as in a bare engine, means they write nothing.
#pragma once
#include <string>

namespace services {

void setDataDirectory(const std::string& dir);
const std::string& dataDirectory();

}  // namespace services
