#pragma once
// Names for the cases of a parameterised test, so that each ctest name says
// what its case holds (ctest -R 'frame_720x480') instead of its place in the
// list or the bytes of its parameter.
#include <cctype>
#include <set>
#include <string>
#include <string_view>

namespace testing_support {

// The text's letters and digits, every other run of characters one '_',
// cut to 40 characters: what GoogleTest allows in a test name.
inline std::string caseName(std::string_view text) {
    std::string name;
    for (const char c : text.substr(0, 40)) {
        if (std::isalnum(static_cast<unsigned char>(c)))
            name += c;
        else if (!name.empty() && name.back() != '_')
            name += '_';
    }
    while (!name.empty() && name.back() == '_') name.pop_back();
    return name.empty() ? "empty" : name;
}

// A name generator for INSTANTIATE_TEST_SUITE_P: NAME(param) made into a
// case name; a case whose text comes out like an earlier one's (`wait -1`
// and `wait 1`) gets its place in the list after it.
template <typename Describe>
struct CaseNames {
    Describe describe;
    template <typename Info>
    std::string operator()(const Info& info) const {
        static std::set<std::string> taken;
        std::string name = caseName(describe(info.param));
        if (!taken.insert(name).second) {
            name += '_';
            name += std::to_string(info.index);
            taken.insert(name);
        }
        return name;
    }
};
template <typename Describe>
CaseNames(Describe) -> CaseNames<Describe>;

}  // namespace testing_support
