#include "api/client.hpp"

#include <utility>

namespace tulvitv::api {

http::Request Client::request(std::string url) const {
  http::Request rq;
  rq.url = std::move(url);
  rq.connect_timeout = connect_timeout;
  rq.read_timeout = read_timeout;
  return rq;
}

}  // namespace tulvitv::api
