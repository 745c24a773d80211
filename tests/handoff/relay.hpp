#pragma once
// A local hand-off relay for the tests of this area.
#include <deque>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <span>
#include <string>
#include <vector>

#include "handoff/handoff.hpp"
#include "support/local_server.hpp"

namespace tulvitv::handoff {

// A relay on 127.0.0.1 keeping the contract the program relies on: one box per free code (409
// while taken), handed out once to the right proof, wrong proofs counting down the tries in 403s,
// the box deleted when none are left (404 after). `script` answers first, one status a request.
struct Relay {
  testing::LocalServer srv;
  std::mutex m;
  struct Entry {
    std::string box, proof;
    int left = 3;
  };
  std::map<std::string, Entry> boxes;
  std::deque<std::pair<int, std::string>> script;  // (status, body) answered before the contract
  std::vector<std::string> paths, bodies, content_types;

  // Logs the request; true when the script answered it. Called with `m` held.
  bool scripted(const httplib::Request& req, httplib::Response& res) {
    paths.push_back(req.method + " " + req.path);
    bodies.push_back(req.body);
    content_types.push_back(req.get_header_value("Content-Type"));
    if (script.empty()) return false;
    auto [st, body] = script.front();
    script.pop_front();
    res.status = st;
    res.set_content(body, "application/json");
    return true;
  }

  Relay() {
    auto put = [this](const httplib::Request& req, httplib::Response& res) {
      std::lock_guard lk(m);
      if (scripted(req, res)) return;
      const std::string code = req.matches[1];
      if (boxes.count(code)) {
        res.status = 409;
        return;
      }
      auto j = nlohmann::json::parse(req.body);
      boxes[code] = {j["box"], j["proof"]};
      res.status = 201;
    };
    auto open = [this](const httplib::Request& req, httplib::Response& res) {
      std::lock_guard lk(m);
      if (scripted(req, res)) return;
      auto it = boxes.find(req.matches[1]);
      if (it == boxes.end()) {
        res.status = 404;
        return;
      }
      auto j = nlohmann::json::parse(req.body);
      if (j["proof"] != it->second.proof) {
        int left = --it->second.left;
        if (left == 0) boxes.erase(it);
        res.status = 403;
        res.set_content(nlohmann::json{{"left", left}}.dump(), "application/json");
        return;
      }
      res.set_content(nlohmann::json{{"box", it->second.box}}.dump(), "application/json");
      boxes.erase(it);
    };
    srv.http().Put(R"(/handoff/+(\d+))", put);
    srv.http().Post(R"(/handoff/+(\d+)/open)", open);
    srv.start();
  }
  std::string base() const { return srv.url("/handoff"); }
  // Stores `plain` under `code` as the set-up page does.
  void seal_as_setup_page(const std::string& code, std::span<const uint8_t> picks, const std::string& plain) {
    auto k = keys(picks, code);
    std::lock_guard lk(m);
    boxes[code] = {seal(plain, std::span<const uint8_t, 32>(k.data(), 32)), hex(std::span(k).subspan(32))};
  }
};

}  // namespace tulvitv::handoff
