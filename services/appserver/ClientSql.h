#pragma once
// SQL texts that come from clients (conditions, sort lists, simple queries). Clients write
// tables with a database prefix, either the company database's name followed by ".." or the
// placeholder "$$"; this server's database needs no prefix, so both are taken out before the
// text is prepared under a read guard (Database::PrepareGuarded).
#include <string>
#include <string_view>

namespace appserver {

// Removes every "$$" and every "<database>.." (the name compared without case) that stands
// outside quoted text and comments.
std::string ResolveTablePrefixes(std::string_view sql, std::string_view database);

}  // namespace appserver
