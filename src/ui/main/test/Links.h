#pragma once

class ConnectionState;

// The connection check that gates every link test run.
namespace Links {

bool IsOnline(ConnectionState& state);

} // namespace Links
