#pragma once

#include <QHostAddress>
#include <QTcpServer>

namespace tunora::test {

// A port on 127.0.0.1 that nothing listens on: one that was free a moment ago, so that a
// connection to it is refused. 0 where no port could be had.
inline quint16 closedPort()
{
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 0))
        return 0;
    const quint16 port = probe.serverPort();
    probe.close();
    return port;
}

} // namespace tunora::test
