#pragma once
// This build's way to the scores service: libcurl natively
// (native/CurlHttpClient.cpp), the browser's fetch in the page
// (web/FetchHttpClient.cpp).
#include <memory>

#include "engine/HttpClient.h"

std::unique_ptr<engine::HttpClient> makeHttpClient();
