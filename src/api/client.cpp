#include "api/client.hpp"

#include <algorithm>
#include <utility>

namespace tulvitv::api {

http::Request Client::request(std::string url) const {
  http::Request rq;
  rq.url = std::move(url);
  rq.connect_timeout = connect_timeout;
  rq.read_timeout = read_timeout;
  // A pause mid-answer that the read time-out allows (the guide's is two minutes) is no reason
  // for the pace floor to end the call either.
  rq.pace.window = std::max(rq.pace.window, read_timeout);
  return rq;
}

}  // namespace tulvitv::api
