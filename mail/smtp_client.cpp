/*
 * Runs one SMTP dialogue over a mail stream: connect, greeting, EHLO, a TLS upgrade with a second
 * EHLO when STARTTLS is set, sign-in, then NOOP or one message, then QUIT. The Session holds the
 * stream, the line reader and what the latest EHLO announced; open() creates the first two, so it
 * must succeed before another command is sent. A command's reply is read and checked before the
 * next command goes out. Stream errors and unusable replies become an SmtpError with code 0, while
 * 4xx and 5xx replies keep their own code.
 */
#include "mail/smtp_client.h"
#include "mail/mime_writer.h"

#include <openssl/evp.h>

#include <memory>
#include <set>

#include "mail/line_reader.h"
#include "mail/mail_stream.h"
#include "mail/wipe_secret.h"
#include "src/lib/text_rules.h"

namespace zarvo::mail {

namespace {

constexpr std::size_t kMaxReplyLine = 4096;
constexpr int kMaxReplyLines = 256;
constexpr std::size_t kMaxAddresses = 16;

struct Reply {
  int code = 0;
  std::vector<std::string> lines;  // text after the code and separator
};

[[noreturn]] void fail(const std::string& what) { throw SmtpError(0, what); }

class Session {
 public:
  explicit Session(const SmtpTransport& t) : t_(t) {}

  void open() {
    StreamLimits limits;
    limits.max_addresses = kMaxAddresses;
    limits.connect_timeout = t_.timeout;
    limits.io_timeout = t_.timeout;
    try {
      stream_ = MailStream::connect(t_.host, t_.port, limits);
      // With implicit TLS the handshake comes before the greeting is read; with STARTTLS the
      // greeting and the first EHLO travel in plain text.
      if (t_.security == SmtpSecurity::ImplicitTls) stream_->start_tls(t_.tls, t_.host);
    } catch (const NetError& e) {
      fail(e.what());
    }
    reader_ = std::make_unique<LineReader>(*stream_);

    expect(read_reply(), 2);  // greeting
    ehlo();
    if (t_.security == SmtpSecurity::StartTls) {
      // Stopping here keeps authenticate() from sending the password over a connection that was
      // not upgraded.
      if (!extensions_.count("STARTTLS")) fail("the server does not offer STARTTLS");
      command("STARTTLS", 2);
      // Nothing the server sent before the handshake may be taken as a reply after it.
      reader_->discard_buffered();
      try {
        stream_->start_tls(t_.tls, t_.host);
      } catch (const NetError& e) {
        fail(e.what());
      }
      // The extension lists are rebuilt from the encrypted connection, so the sign-in method is
      // chosen from what the server offers there.
      ehlo();
    }
    if (t_.credentials) authenticate(*t_.credentials);
  }

  // Sends one command line and checks the reply's first digit.
  Reply command(const std::string& line, int expected_class) {
    write_command(line);
    return expect(read_reply(), expected_class);
  }

  // A refused recipient throws before DATA, so no message text is sent even if earlier recipients
  // were accepted. DATA is answered with a 3xx go-ahead; acceptance is the separate 2xx reply read
  // after the final dot.
  void send_message(const SmtpEnvelope& envelope, std::string_view message) {
    command("MAIL FROM:<" + envelope.from + ">", 2);
    for (const std::string& rcpt : envelope.to) command("RCPT TO:<" + rcpt + ">", 2);
    command("DATA", 3);
    write_data(message);
    expect(read_reply(), 2);
  }

  void quit() { command("QUIT", 2); }

 private:
  void write(std::string_view bytes) {
    try {
      stream_->write_all(bytes);
    } catch (const NetError& e) {
      fail(e.what());
    }
  }

  // No command may carry a line break of its own: every part of it comes from checked values,
  // and this refuses anything that slipped through instead of sending a second command.
  void write_command(const std::string& line) {
    if (line.find_first_of("\r\n") != std::string::npos || line.find('\0') != std::string::npos)
      fail("refused to send a command with a line break");
    stream_->set_deadline(MailStream::Clock::now() + t_.timeout);
    write(line + "\r\n");
  }

  Reply read_reply() {
    // Set once per reply, so all lines of a multi-line reply share one time-out.
    stream_->set_deadline(MailStream::Clock::now() + t_.timeout);
    Reply reply;
    for (int n = 0; n < kMaxReplyLines; ++n) {
      std::string line;
      try {
        // The extra byte leaves room for the line feed, which stays on the returned line; a line
        // without one was cut off or is too long.
        line = reader_->read_line(kMaxReplyLine + 1);
      } catch (const NetError& e) {
        fail(e.what());
      }
      if (line.empty() || line.back() != '\n') fail("the connection ended or the reply line is too long");
      line.pop_back();
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (line.size() < 3 || line[0] < '2' || line[0] > '5' || line[1] < '0' || line[1] > '9' || line[2] < '0' ||
          line[2] > '9')
        fail("malformed reply");
      // "250-SIZE 1000" gives code 250, separator '-' and the text "SIZE 1000". The hyphen
      // announces another line with the same code; a space, or a bare "250", ends the reply.
      const int code = (line[0] - '0') * 100 + (line[1] - '0') * 10 + (line[2] - '0');
      if (n > 0 && code != reply.code) fail("malformed reply");
      reply.code = code;
      const char sep = line.size() > 3 ? line[3] : ' ';
      if (sep != ' ' && sep != '-') fail("malformed reply");
      reply.lines.push_back(line.size() > 4 ? line.substr(4) : std::string());
      if (sep == ' ') return reply;
    }
    fail("reply too long");
  }

  // Only a 4xx or 5xx reply passes its code on to the caller. A 354 where class 2 is expected
  // fails with code 0.
  static Reply expect(Reply reply, int expected_class) {
    const int cls = reply.code / 100;
    if (cls == 4 || cls == 5) throw SmtpError(reply.code, "the server answered " + std::to_string(reply.code));
    if (cls != expected_class) fail("unexpected reply " + std::to_string(reply.code));
    return reply;
  }

  void ehlo() {
    const Reply r = command("EHLO " + t_.hello_name, 2);
    extensions_.clear();
    auth_.clear();
    // The first line holds the server's own greeting, so extensions start at the second.
    for (std::size_t i = 1; i < r.lines.size(); ++i) {
      const std::string line = ascii_upper(r.lines[i]);
      std::vector<std::string> words;
      std::size_t p = 0;
      while (p < line.size()) {
        while (p < line.size() && line[p] == ' ') ++p;
        const std::size_t s = p;
        while (p < line.size() && line[p] != ' ') ++p;
        if (p > s) words.push_back(line.substr(s, p - s));
      }
      if (words.empty()) continue;
      std::string keyword = words[0];
      // Some servers still announce "AUTH=PLAIN LOGIN".
      if (keyword.rfind("AUTH=", 0) == 0) {
        // "AUTH=PLAIN LOGIN" was split into "AUTH=PLAIN" and "LOGIN"; it becomes "AUTH", "PLAIN",
        // "LOGIN", the same as the usual form.
        words[0] = keyword.substr(5);
        keyword = "AUTH";
        words.insert(words.begin(), keyword);
      }
      extensions_.insert(keyword);
      if (keyword == "AUTH")
        for (std::size_t w = 1; w < words.size(); ++w) auth_.insert(words[w]);
    }
  }

  static std::string ascii_upper(std::string s) {
    for (char& c : s)
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return s;
  }

  // PLAIN is taken when offered, otherwise LOGIN. A refused PLAIN throws and is not retried with
  // LOGIN.
  void authenticate(const SmtpCredentials& cred) {
    if (auth_.count("PLAIN")) {
      std::string token;
      // The token is NUL, username, NUL, password; nothing before the first NUL means no separate
      // authorization identity.
      token.push_back('\0');
      token += cred.username;
      token.push_back('\0');
      token += cred.password;
      std::string line = "AUTH PLAIN " + mime::base64(token);
      wipe_secret(token);
      // Base64 is readable by anyone, so the encoded line is wiped like the token, on success and
      // on failure.
      try {
        command(line, 2);
      } catch (...) {
        wipe_secret(line);
        throw;
      }
      wipe_secret(line);
      return;
    }
    if (auth_.count("LOGIN")) {
      // The server prompts with a 3xx reply for the username and then the password; the prompt
      // texts are not looked at.
      command("AUTH LOGIN", 3);
      std::string user = mime::base64(cred.username);
      command(user, 3);
      std::string pass = mime::base64(cred.password);
      try {
        command(pass, 2);
      } catch (...) {
        wipe_secret(pass);
        throw;
      }
      wipe_secret(pass);
      return;
    }
    fail("the server offers no usable authentication mechanism");
  }

  // The message with dot-stuffing, ended by CR LF "." CR LF.
  void write_data(std::string_view message) {
    stream_->set_deadline(std::nullopt);  // large bodies: each wait is still bounded
    std::string chunk;
    chunk.reserve(70000);
    // True at the start so that a dot opening the message is doubled too. It lives outside the
    // chunks, so a line break at the end of one chunk still counts for the next.
    bool line_start = true;
    for (char c : message) {
      if (line_start && c == '.') chunk.push_back('.');
      chunk.push_back(c);
      line_start = c == '\n';
      // A step adds at most two bytes, so the chunk stays within its reserved size even with the
      // ending added.
      if (chunk.size() >= 65536) {
        write(chunk);
        chunk.clear();
      }
    }
    // The final dot must stand on its own line; a message already ending in CR LF gets no extra
    // blank line.
    if (message.size() < 2 || message.substr(message.size() - 2) != "\r\n") chunk += "\r\n";
    chunk += ".\r\n";
    write(chunk);
  }

  // Held by reference: the transport must outlive the session.
  const SmtpTransport& t_;
  std::unique_ptr<MailStream> stream_;
  std::unique_ptr<LineReader> reader_;
  std::set<std::string> extensions_;
  std::set<std::string> auth_;
};

}  // namespace

bool smtp_test_connection(const SmtpTransport& transport) {
  Session s(transport);
  s.open();
  bool positive = true;
  try {
    s.command("NOOP", 2);
  } catch (const SmtpError&) {
    positive = false;
  }
  // QUIT is sent even after a refused NOOP, and its failure throws, so a passed test includes a
  // proper goodbye.
  s.quit();
  return positive;
}

void smtp_send_raw(const SmtpTransport& transport, const SmtpEnvelope& envelope, std::string_view message) {
  Session s(transport);
  s.open();
  s.send_message(envelope, message);
  try {
    s.quit();
  } catch (const SmtpError&) {
    // The message is accepted; the goodbye's outcome does not matter.
  }
}

}  // namespace zarvo::mail
