// Lintap, the older variant of the line library: without a system telephony service it is the
// same channel, so its exports are those of Portix under its own name.
#pragma once

#include "pelmar/line/portix.h"

namespace pelmar::lintap {

using portix::CloseLineL;
using portix::CommAction;
using portix::GetInQue;
using portix::GetOutQue;
using portix::GetWnd;
using portix::HandleAcceptL;
using portix::MConnectL;
using portix::OpenCommL;
using portix::OpenLineL;
using portix::PU;
using portix::ReadCommL;
using portix::SetPState;
using portix::WriteCommL;

}  // namespace pelmar::lintap
