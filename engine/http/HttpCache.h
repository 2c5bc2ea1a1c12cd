// The engine's disk cache of HTTP answers.
#pragma once

class CHttpCache {
  public:
    virtual ~CHttpCache() = default;
};
