# Writes OUTPUT: a C++ file whose function veyla::config::FUNCTION(), declared in HEADER, returns
# the bytes of INPUT. Run as: cmake -DINPUT=... -DOUTPUT=... -DFUNCTION=... -DHEADER=... -P embed.cmake
file(READ "${INPUT}" hex HEX)
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
string(REPEAT "0x..," 16 row)
string(REGEX REPLACE "(${row})" "\\1\n" bytes "${bytes}")
get_filename_component(name "${INPUT}" NAME)
file(WRITE "${OUTPUT}" "// Generated from ${name}; do not edit.
#include \"${HEADER}\"

namespace veyla::config {
namespace {
constexpr std::uint8_t ${FUNCTION}_bytes[] = {
${bytes}};
}  // namespace

std::span<const std::uint8_t> ${FUNCTION}() { return ${FUNCTION}_bytes; }

}  // namespace veyla::config
")
