// What the SDK's session costs beside libcurl alone: small HTTPS GETs on loopback, the service in a
// process of its own so that its processor time does not count. Each figure is a ratio of medians
// over repetitions in turn, so that what else the machine does hits both sides.

#include <korvel/platform/backends/curl/URLSessionCurl.h>
#include <korvel/platform/foundation/DispatchQueue.h>
#include <service/ServiceProcess.h>

#include <curl/curl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <map>
#include <memory>
#include <semaphore>
#include <string>
#include <vector>

namespace {

using namespace korvel::platform;

struct Target {
    std::string url;
    std::string authorities;
};

struct Cost {
    double seconds = 0;    // of the clock, per request
    double processor = 0;  // seconds of this process's processors, per request
};

double processorSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& time) {
        return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_usec) * 1e-6;
    };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

[[noreturn]] void giveUp(const std::string& reason) {
    std::fprintf(stderr, "bench: %s\n", reason.c_str());
    _exit(1);
}

template <class Work> Cost measured(int requests, Work work) {
    const double processor = processorSeconds();
    const auto start = std::chrono::steady_clock::now();
    work();
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    return {elapsed.count() / requests, (processorSeconds() - processor) / requests};
}

/// libcurl as one uses it without the SDK: what both bare clients ask of a request.
class BareRequest {
public:
    explicit BareRequest(const Target& target) {
        headers_ = curl_slist_append(headers_, "Authorization: Basic a29ydmVsOmtvcnZlbA==");
        headers_ = curl_slist_append(headers_, "TenantID: korvel");
        curl_easy_setopt(easy, CURLOPT_URL, target.url.c_str());
        curl_easy_setopt(easy, CURLOPT_CAINFO, target.authorities.c_str());
        curl_easy_setopt(easy, CURLOPT_CAPATH, nullptr);
        curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(easy, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_2TLS));
        curl_easy_setopt(easy, CURLOPT_PIPEWAIT, 1L);
        curl_easy_setopt(easy, CURLOPT_ACCEPT_ENCODING, "");
        curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers_);
        curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &BareRequest::receive);
        curl_easy_setopt(easy, CURLOPT_WRITEDATA, this);
        curl_easy_setopt(easy, CURLOPT_PRIVATE, this);
    }
    BareRequest(const BareRequest&) = delete;
    BareRequest& operator=(const BareRequest&) = delete;
    ~BareRequest() {
        curl_easy_cleanup(easy);
        curl_slist_free_all(headers_);
    }

    void check(CURLcode result) const {
        long status = 0;
        curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
        if (result != CURLE_OK || status != 200 || body_.empty()) giveUp("a bare request failed");
    }

    CURL* const easy = curl_easy_init();

private:
    static std::size_t receive(char* bytes, std::size_t, std::size_t count, void* self) {
        static_cast<BareRequest*>(self)->body_.append(bytes, count);
        return count;
    }

    curl_slist* headers_ = nullptr;
    std::string body_;
};

Cost connectionPerRequest(const Target& target, int requests) {
    return measured(requests, [&] {
        for (int left = requests; left > 0; --left) {
            BareRequest request(target);
            request.check(curl_easy_perform(request.easy));
        }
    });
}

/// One thread, one multi handle, connections reused; each finished request starts the next.
class BareLoop {
public:
    explicit BareLoop(Target target) : target_(std::move(target)) {
        curl_multi_setopt(multi_, CURLMOPT_MAXCONNECTS, 64L);
    }
    BareLoop(const BareLoop&) = delete;
    BareLoop& operator=(const BareLoop&) = delete;
    ~BareLoop() { curl_multi_cleanup(multi_); }

    Cost run(int requests, int inFlight) {
        return measured(requests, [&] {
            int left = requests;
            for (int started = 0; started < inFlight && left > 0; ++started, --left) start();
            while (active_ > 0) {
                int running = 0;
                curl_multi_perform(multi_, &running);
                while (takeDone()) {
                    if (left > 0) start(), --left;
                }
                if (active_ > 0) curl_multi_poll(multi_, nullptr, 0, 1000, nullptr);
            }
        });
    }

private:
    void start() {
        auto request = std::make_unique<BareRequest>(target_);
        curl_multi_add_handle(multi_, request.release()->easy);
        ++active_;
    }

    bool takeDone() {
        int queued = 0;
        const CURLMsg* message = curl_multi_info_read(multi_, &queued);
        if (!message) return false;
        const CURLcode result = message->data.result;
        char* pointer = nullptr;
        curl_easy_getinfo(message->easy_handle, CURLINFO_PRIVATE, &pointer);
        const std::unique_ptr<BareRequest> request(reinterpret_cast<BareRequest*>(pointer));
        curl_multi_remove_handle(multi_, request->easy);
        request->check(result);
        --active_;
        return true;
    }

    Target target_;
    CURLM* multi_ = curl_multi_init();
    int active_ = 0;
};

class SessionClient {
public:
    explicit SessionClient(const Target& target)
        : request_(*URL::parse(target.url)),
          session_(makeURLSessionCurl(
              {.certificateAuthorityFile = target.authorities, .pinnedPublicKey = {}},
              [](auto task) { DispatchQueue::global().async(std::move(task)); })) {
        request_.setValue("Basic a29ydmVsOmtvcnZlbA==", "Authorization");
        request_.setValue("korvel", "TenantID");
    }

    /// Each completion starts the next request.
    Cost chained(int requests, int inFlight) {
        return measured(requests, [&] {
            left_ = requests - inFlight;
            active_ = inFlight;
            for (int started = 0; started < inFlight; ++started) startChain();
            finished_.acquire();
        });
    }

    /// A thread of the host waits for each completion before it starts the next.
    Cost waitedFor(int requests) {
        return measured(requests, [&] {
            for (int left = requests; left > 0; --left) {
                session_->dataTask(request_, [this](const Exchange& exchange) {
                    check(exchange);
                    finished_.release();
                });
                finished_.acquire();
            }
        });
    }

private:
    void startChain() {
        session_->dataTask(request_, [this](const Exchange& exchange) {
            check(exchange);
            if (left_-- > 0) {
                startChain();
            } else if (--active_ == 0) {
                finished_.release();
            }
        });
    }

    static void check(const Exchange& exchange) {
        if (exchange.error) giveUp(exchange.error->description());
        if (exchange.response->statusCode != 200 || exchange.body->empty()) giveUp("no 200");
    }

    URLRequest request_;
    std::shared_ptr<URLSession> session_;
    std::atomic<int> left_ = 0;
    std::atomic<int> active_ = 0;
    std::binary_semaphore finished_{0};
};

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

class Figures {
public:
    void add(const std::string& client, Cost cost) {
        seconds_[client].push_back(cost.seconds);
        processor_[client].push_back(cost.processor);
    }
    double seconds(const std::string& client) const { return median(seconds_.at(client)); }
    double processor(const std::string& client) const { return median(processor_.at(client)); }

    void printClients() const {
        for (const auto& [client, values] : seconds_) {
            std::printf("# %-24s %8.0f requests/s %8.1f us of processor time per request\n",
                        client.c_str(), 1 / median(values), processor(client) * 1e6);
        }
    }

private:
    std::map<std::string, std::vector<double>> seconds_;
    std::map<std::string, std::vector<double>> processor_;
};

void printFigure(const char* name, double value, double goal, bool ok) {
    std::printf("%s %.2f %.2f %s\n", name, value, goal, ok ? "ok" : "short");
}

}  // namespace

int main() {
    const korvel::service::ServiceProcess service(
        {.keptRequests = 0, .compress = false}, [](korvel::service::ContentService& each) {
            // One small answer for all, so that the service's own work does not drown the clients'.
            each.script(
                "/small", "GET",
                {.body = std::string(1000, 'x'), .headers = {{"Content-Type", "application/json"}}},
                std::numeric_limits<std::size_t>::max());
            return std::string();
        });
    const Target target{service.baseURL() + "small", service.caFile()};
    constexpr int repetitions = 15;
    constexpr int requests = 1000;
    constexpr int freshRequests = 100;
    curl_global_init(CURL_GLOBAL_ALL);
    BareLoop bare(target);
    SessionClient session(target);
    Figures figures;
    for (int repetition = -1; repetition < repetitions; ++repetition) {
        Figures ignored;
        Figures& kept = repetition < 0 ? ignored : figures;  // the first turn opens connections
        kept.add("connection per request", connectionPerRequest(target, freshRequests));
        kept.add("bare multi", bare.run(requests, 1));
        kept.add("session", session.chained(requests, 1));
        kept.add("session, waited for", session.waitedFor(requests));
        kept.add("bare multi, 64", bare.run(requests, 64));
        kept.add("session, 64", session.chained(requests, 64));
    }
    figures.printClients();
    const double fresh = figures.seconds("connection per request") / figures.seconds("session");
    const double processor = figures.processor("session") / figures.processor("bare multi");
    const double parallel = figures.seconds("bare multi, 64") / figures.seconds("session, 64");
    printFigure("requests_vs_fresh_connection", fresh, 4, fresh >= 4);
    printFigure("request_cpu_vs_bare_multi", processor, 1.2, processor <= 1.2);
    printFigure("requests_64_vs_bare_multi", parallel, 0.9, parallel >= 0.9);
}
