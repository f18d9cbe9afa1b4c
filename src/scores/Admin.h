#pragma once
// An operator's commands on the scores' database, run as
// `huemunch-scores admin COMMAND [ARGS] --db URL`: moving boards between
// stores (export, import) and the like. Each works on either store and on a
// database a service is using at the same time.
#include <iosfwd>
#include <string>
#include <vector>

namespace scores {

class Admin {
public:
    // `args` are what follows "admin". Returns the exit status: 0 done, 2 a
    // bad command line, 1 anything else (said in one line on `err`).
    static int run(const std::vector<std::string>& args, const std::string& defaultDatabase, std::istream& in,
                   std::ostream& out, std::ostream& err);

    static const char* usage();
};

}  // namespace scores
