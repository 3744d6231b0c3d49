#pragma once
// Shared libcurl set-up for the net module (internal header).
#include <curl/curl.h>

#include <string>

namespace zv::net_detail {

// curl_global_init exactly once, from whichever thread gets here first.
void EnsureCurl();

// The no-proxy list: the user's own plus loopback, which never goes through a proxy.
const std::string& NoProxyList();

// Options every handle of ours carries: no signals (we run on worker threads), certificates
// verified, redirects bounded and kept to http(s), a user agent. A request that starts on
// https may only be redirected to https, so a hostile server cannot move it to plain text.
void ApplyCommonOptions(CURL* easy, const std::string& url, long maxRedirects);

// "http", "https", "file"... lower case; empty when the URL does not parse.
std::string SchemeOf(const std::string& url);

}  // namespace zv::net_detail
