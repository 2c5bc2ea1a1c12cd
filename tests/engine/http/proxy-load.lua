-- wrk load for run_wrk (proxy-peers.sh). WRK_URLS: blank-separated URLs asked in turn; absolute ones
-- go in the request line as a browser sends them to a proxy. WRK_MARKER: when set, every answer must
-- be a 200 whose body is WRK_SIZE bytes beginning with the marker; others count as bad_body.
-- WRK_CLOSE=1: every request asks for "Connection: close", so each connection carries one request.
local urls = {}
for url in string.gmatch(os.getenv("WRK_URLS") or "", "%S+") do
    urls[#urls + 1] = url
end
local marker = os.getenv("WRK_MARKER") or ""
local size = tonumber(os.getenv("WRK_SIZE") or "0")
local close = os.getenv("WRK_CLOSE") == "1"

-- wrk's own headers (its Host among them), with the URL's host and the close as asked.
local function headers_for(url)
    local headers = {}
    for name, value in pairs(wrk.headers) do
        headers[name] = value
    end
    local host = url:match("^%a+://([^/]+)")
    if host then
        headers["Host"] = host
    end
    if close then
        headers["Connection"] = "close"
    end
    return headers
end

if #urls == 1 then
    wrk.path = urls[1]
    wrk.headers = headers_for(urls[1])
else
    -- Made in init, once wrk has set the default Host header from its target.
    local prepared = {}
    function init(args)
        for i, url in ipairs(urls) do
            prepared[i] = wrk.format("GET", url, headers_for(url))
        end
    end
    local next_index = 0
    function request()
        next_index = next_index % #prepared + 1
        return prepared[next_index]
    end
end

local threads = {}
function setup(thread)
    threads[#threads + 1] = thread
end

bad = 0
if marker ~= "" then
    function response(status, headers, body)
        if status ~= 200 or #body ~= size or body:sub(1, #marker) ~= marker then
            bad = bad + 1
        end
    end
end

function done(summary, latency, requests)
    local bad_total = 0
    for _, thread in ipairs(threads) do
        bad_total = bad_total + (thread:get("bad") or 0)
    end
    local e = summary.errors
    io.write(string.format(
        "wrk-result requests=%d bytes=%d duration_us=%d connect=%d read=%d write=%d status=%d timeout=%d bad_body=%d p99_us=%d\n",
        summary.requests, summary.bytes, summary.duration, e.connect, e.read, e.write, e.status, e.timeout,
        bad_total, latency:percentile(99)))
end
