#pragma once
// The HTTP client settings of one provider or service call, shared by every provider kind.
#include <chrono>
#include <string>

#include "http.hpp"

namespace tulvitv::api {

// The settings of one HTTP client used for a whole request: time-outs and the common user agent
// (which `http::perform` always sends).
struct Client {
  std::chrono::milliseconds connect_timeout{15000};
  std::chrono::milliseconds read_timeout{30000};

  http::Request request(std::string url) const;
};

}  // namespace tulvitv::api
