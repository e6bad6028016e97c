#pragma once

#include <QNetworkInformation>

// The Internet connection as the program asks about it. Linux has no
// dial-up of the kind the program knows: dialling always fails and there is
// never a connection of the program's own to hang up.
namespace sys {

// True when the computer is online: what the system's network information
// says, or, when it cannot tell, whether any network interface other than
// loopback is up and running.
bool InternetGetConnectedState();
// Asks the system to dial the default connection: always false here.
bool InternetAutodial();
// Hangs up a connection the program dialled: there is none; true.
bool InternetAutodialHangup();

// The decision behind InternetGetConnectedState, for a given answer of
// the network information (Unknown when it has none) and interface state.
bool connectedFrom(QNetworkInformation::Reachability reachability, bool anyInterfaceUp);
// Whether a non-loopback interface is up and running.
bool anyInterfaceUp();

} // namespace sys
