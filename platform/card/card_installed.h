// The simulated card the process sees now, if any. Only the stand-in's own files include this.
#pragma once

#include <memory>

namespace zr::card {

struct CardState;

/// The innermost SimulatedCard alive, else the card ZR_SIMULATED_CARD asked for, else null.
std::shared_ptr<CardState> InstalledCard();

}  // namespace zr::card
