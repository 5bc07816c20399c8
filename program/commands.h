// The menu commands other than GO: the settings, the overview, the DOS shell, Quit.
#pragma once

#include "platform/pstring.h"

namespace TORNELIX {

void ABOUTCOMPANION();
void COPIESCOMPANION();
void SOURCECOMPANION();
void DESTCOMPANION();
void FORMATCOMPANION();
void FORMATPARMSCOMPANION();
void FORMATALWAYSCOMPANION();
void OVERWRITECOMPANION();
void ERASECOMPANION();
void SERNUMFILENAMECOMPANION();
void SERNUMSTARTNUMCOMPANION();
void SERNUMINCCOMPANION();
void SERNUMPOSNCOMPANION();
void SHELLCOMPANION();
void QUITCOMPANION();

} // namespace TORNELIX
