// A plain model of the dialogue, for the fuzz target: for any input, the whole
// output the program must write. Written from the rules of the manual page,
// apart from the program: this file cannot see the program's names.
#pragma once

#include <string>
#include <string_view>

namespace voting_model {

// The whole output for `input`. Input that can be read ends with exit status 0,
// as the fuzz target's always can.
std::string dialogue(std::string_view input);

} // namespace voting_model
