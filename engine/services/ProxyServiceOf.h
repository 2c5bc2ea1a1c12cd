// A running service whose connections are a Client socket and a Server socket, each made from the
// service and the connection: the whole of most protocols' service, the protocol living in the sockets.
#pragma once

#include <memory>

#include "engine/services/ProxyService.h"

template <class Client, class Server, class Base = CProxyService>
class CProxyServiceOf : public Base {
  public:
    using Base::Base;

    std::unique_ptr<CProxyClientSocket> CreateClientSocket(CProxyConnection& connection) override {
        return std::make_unique<Client>(this, &connection);
    }
    std::unique_ptr<CProxyServerSocket> CreateServerSocket(CProxyConnection& connection) override {
        return std::make_unique<Server>(this, &connection);
    }
};
