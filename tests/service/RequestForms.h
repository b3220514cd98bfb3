#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

// One way a client may send a relay upload on its connection.
struct RequestForm {
    const char* what;
    std::string before;  // an earlier request on the same connection
    bool split;          // the request line arrives in two pieces
    std::string headers;
    bool expectContinue;
    long status;  // the answer's status
};

// Sends `head` (request line and headers) and, when the form is one the service takes, `body` on
// `socket` (plain or TLS: send(bytes) and read(limit, until)) in the form's way, checking each step;
// `answer` gets the answer's status line and headers. Call it under ASSERT_NO_FATAL_FAILURE.
template <class Socket>
void sendInForm(Socket& socket, const RequestForm& form, const std::string& head, const std::string& body,
                std::string& answer)
{
    if (!form.before.empty()) {
        ASSERT_TRUE(socket.send(form.before));
        EXPECT_NE(socket.read(std::chrono::seconds(10), "trovanti-service\n").find("200"), std::string::npos);
    }
    if (form.split) {
        ASSERT_TRUE(socket.send(head.substr(0, 2)));
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        ASSERT_TRUE(socket.send(head.substr(2)));
    } else {
        ASSERT_TRUE(socket.send(head));
    }
    if (form.expectContinue)
        EXPECT_EQ(socket.read(std::chrono::seconds(10), "\r\n\r\n"), "HTTP/1.1 100 Continue\r\n\r\n");
    if (form.status == 200)
        ASSERT_TRUE(socket.send(body));
    answer = socket.read(std::chrono::seconds(10), "\r\n\r\n");
    EXPECT_EQ(answer.substr(0, 13), "HTTP/1.1 " + std::to_string(form.status) + " ") << answer;
}
