#pragma once
// This build's way to the scores service: libcurl natively
// (native/CurlHttpClient.cpp), fetch in the web build, the page's and the
// headless game's under node (web/FetchHttpClient.cpp).
#include <memory>

#include "engine/HttpClient.h"

std::unique_ptr<engine::HttpClient> makeHttpClient();
