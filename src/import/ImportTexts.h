#pragma once

#include <cstddef>
#include <string>

namespace velocitor {

// Texts both importers show for the limits they meet.

// More new names than a list holds: the first ones are taken.
std::string NamesLeftOverText(std::size_t leftOver);
// The database filled up while names were added.
std::string DatabaseFullText(std::size_t notAdded);

} // namespace velocitor
