// Which requests the agent serves at all. It listens on 127.0.0.1 only, and
//  - the Host header must name the loopback address or localhost with the
//    agent's own port, so a page of another name that resolves to 127.0.0.1
//    (DNS rebinding) is refused;
//  - a request that carries an Origin must come from an allowed origin.
#pragma once

#include <string>
#include <vector>

namespace folio::bridge {

bool HostAllowed(const std::string& host, int port);
// Origins compare without regard to case; an empty list allows none.
bool OriginAllowed(const std::string& origin, const std::vector<std::string>& allowed);

}  // namespace folio::bridge
