#pragma once
// The pace of a peer behind a slow or hostile link, for the fakes' handlers: a request
// body read at a link's speed, an answer that trickles, a receive buffer that holds
// little (so that a slow reader slows the sender down, as a slow link does).
#include <httplib.h>

#include <chrono>
#include <cstddef>
#include <functional>
#include <string>

namespace fakes {

// Reads the whole body at about `bytesPerSecond` (0: as it comes).
std::string ReadPaced(const httplib::ContentReader& reader, std::size_t bytesPerSecond);

// Answers `body` (its Content-Length announced) one byte every `interval`, until it is
// whole, the client has gone or `stop` says so.
void AnswerTrickling(httplib::Response& response, std::string body, const std::string& contentType,
                     std::chrono::milliseconds interval, std::function<bool()> stop);

// Accepted connections of `server` get a receive buffer of a few kilobytes.
void SmallReceiveBuffer(httplib::Server& server);

} // namespace fakes
