#include "kestrow/open_orvet.hpp"

namespace veyla::kestrow {

// Opening Orvet needs the engine-page windows and the companion programs, which this program
// does not have yet; until they come, the supervisor's hand-off ends here.
void open_orvet(shell::App& /*app*/, bool /*launch*/) {}

}  // namespace veyla::kestrow
