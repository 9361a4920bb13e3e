/*
 * Builds the messages for the 32767 limits by putting the caller's count into fixed text, with no
 * special wording for zero or one.
 */
#include "import/ImportTexts.h"

namespace velocitor {

std::string NamesLeftOverText(std::size_t leftOver) {
    return "Velocitor found more new servers than it can take in one run. It takes the first "
           "32767 now; " +
           std::to_string(leftOver) + " more are left for a next run of the import.";
}

std::string DatabaseFullText(std::size_t notAdded) {
    return "The host database is full: it holds the most lines it can (32767). " +
           std::to_string(notAdded) + " servers were not added.";
}

} // namespace velocitor
