#pragma once
// Values written into SQL statements sent to the server.
#include <string>
#include <string_view>

// Text as an SQL string literal: between single quotes, embedded quotes doubled, so that no
// value can end the literal and change the statement.
std::string SqlQuoted(std::string_view text);
