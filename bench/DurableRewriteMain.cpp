// The floor of the hosts helper's one edit: a program that reads the file named by its
// argument and rewrites it durably, started and waited for as the helper is.
#include "DurableRewrite.h"

#include <string>

int main(int argc, char** argv) {
    std::string buffer;
    return argc == 2 && velocitor::DurableRewrite(argv[1], buffer) ? 0 : 1;
}
