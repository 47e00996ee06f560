/*
 * Holds the JavaScript through which the page reaches the shell, and hands it out as one string.
 * In the script, commands and window operations all go through post, which sends a request, counts
 * it in pending and decodes the answer or throws the refusal. The shell calls back in through
 * __dispatch for events, __part for pieces of large answers and __closing before the window
 * closes. These meet post and listen in shared state: awaitedParts, listeners and pending. An
 * answer's id must be in awaitedParts before its request leaves, because takePart drops parts
 * under an id it does not find.
 */
#include "shell/bridge_script.hpp"

namespace corvane {

namespace {

// The text must not contain the raw string's closing delimiter, which would end the literal early.
// Parts may come in any order: 2,500,000 bytes in parts of 1,048,576 make three, the last of
// 402,848, and if part 1 comes before part 0, onBytes hears nothing until part 0 is laid, then
// gets both as one chunk. No await may come between layText and the setting of wake, or a part
// arriving there would wake nobody and the reader could sit out PART_WAIT_MS. The finally in post
// runs on failures too, so closing does not wait for requests that have ended.
constexpr std::string_view kScript = R"JS(
// The page's road to the native shell. Shape of window.__CORVANE__:
//   invoke(command, args?, headers?) -> Promise
//       POSTs to ipc://localhost/<command>. `args` is a JSON object of named
//       arguments, or an ArrayBuffer / typed array sent as the raw body (with
//       `headers`, e.g. the x-corvane-* headers of binary writes); a large
//       vault_write_text goes as its text with the other arguments in the
//       X-Corvane-Args header, which the caller does not see. Resolves with
//       the parsed JSON answer, the text of a text answer (sent as plain
//       text), or an ArrayBuffer for binary answers; rejects
//       with the error record {code, message[, path]}, or with a plain message
//       string when the shell itself refuses (unknown command, bad arguments).
//   invokeEncoded(command, args, onBytes?) -> Promise<{body, encoding, contentType}>
//       Like invoke with JSON arguments, but a successful answer is left as it
//       crossed: its bytes (an ArrayBuffer), "gzip" or "identity", and its
//       content type, for a caller that decodes it elsewhere (a worker).
//       Given onBytes(chunk, encoding), the answer's bytes are also handed to
//       it in order as they arrive (a Uint8Array each, to be read, not kept
//       changed or handed over), so a caller can start on the first while
//       later ones cross; the promise still resolves with all of them.
//       Refusals reject as with invoke.
//   listen(event, handler) -> Promise<unlisten>
//       handler(payload) for each native event ("vault://fs", ...).
//   convertFileSrc(path) -> "asset://localhost/<percent-encoded absolute path>"
//   close(), minimize(), toggleMaximize(), isMaximized() -> Promise<boolean>,
//   setTitle(title), startDragging(): operations on the window.
// An element carrying the attribute data-drag-region (not "false") moves the
// window when pressed with the primary button; a double click toggles
// maximised.
(() => {
  "use strict";
  if (window.top !== window || location.protocol !== "corvane:") return;
  if (Object.prototype.hasOwnProperty.call(window, "__CORVANE__")) return;

  const IPC = "ipc://localhost/";
  const SHELL = "__shell/";
  const CLOSE_FLUSH_LIMIT_MS = 2500;
  // Kept before any page script runs, so a page replacing them changes nothing here.
  const fetchNative = window.fetch.bind(window);
  const parseJson = JSON.parse;
  const stringify = JSON.stringify;
  // Answers left undecoded may come gzip-compressed: their caller decompresses
  // the pieces in workers, side by side, while fewer bytes cross between
  // WebKit's processes. Answers decoded here come plain: decompressing them on
  // the page's thread costs more than the plain bytes take to cross.
  const Decompression = typeof window.DecompressionStream === "function" ? window.DecompressionStream : null;
  const NativeResponse = window.Response;
  const GZIP = "gzip";
  const RAW_TEXT_COMMAND = "vault_write_text";
  const ARGS_HEADER = "X-Corvane-Args";
  // Large answers may come in parts, in calls of __part by the shell after an
  // empty answer (one message each across WebKit's processes, where an
  // answer's body crosses in many small ones). Offered only where the
  // page can decode base64 into place.
  const setFromBase64 = Uint8Array.prototype.setFromBase64;
  const randomValues = typeof crypto === "object" && crypto !== null ? crypto.getRandomValues.bind(crypto) : null;
  const PARTS_POSSIBLE = typeof setFromBase64 === "function" && randomValues !== null;
  const ACCEPT_PARTS = "X-Corvane-Accept-Parts";
  const PARTS_HEADER = "X-Corvane-Parts";
  // A part not come this long after the one before means the shell stopped sending.
  const PART_WAIT_MS = 60000;
  const awaitedParts = new Map();
  // Texts shorter than this go as JSON: escaping them costs next to nothing.
  const RAW_TEXT_FROM_CHARS = 32 * 1024;
  const listeners = new Map();
  let nextListener = 1;
  let pending = 0;

  async function post(path, body, contentType, extraHeaders, leaveEncoded, onBytes) {
    // Text answers (a file's text) come as plain text: no JSON string to escape and parse.
    const headers = { "Content-Type": contentType, Accept: "application/json, text/plain" };
    if (Decompression && leaveEncoded) headers["X-Corvane-Accept-Encoding"] = GZIP;
    if (extraHeaders) {
      for (const key of Object.keys(extraHeaders)) headers[key] = String(extraHeaders[key]);
    }
    const partsId = PARTS_POSSIBLE ? freshPartsId() : null;
    if (partsId !== null) {
      headers[ACCEPT_PARTS] = partsId;
      awaitedParts.set(partsId, new AwaitedParts());
    }
    pending += 1;
    try {
      const received = await fetchNative(IPC + path, { method: "POST", body, headers, cache: "no-store" });
      const type = (received.headers.get("Content-Type") || "").toLowerCase();
      const layout = received.ok && partsId !== null ? partsLayout(received) : null;
      if (received.ok && leaveEncoded) {
        const encoding = Decompression && received.headers.get("X-Corvane-Encoding") === GZIP ? GZIP : "identity";
        const listener = typeof onBytes === "function" ? onBytes : null;
        let bytes;
        if (layout !== null) bytes = await partedBytes(received, layout, awaitedParts.get(partsId), listener, encoding);
        else bytes = listener !== null && received.body ? await bytesAsTheyCome(received.body, listener, encoding) : await received.arrayBuffer();
        return { body: bytes, encoding, contentType: type };
      }
      if (layout !== null) {
        // Put together, then read as the whole answer would have been.
        const whole = await partedBytes(received, layout, awaitedParts.get(partsId), null, "identity");
        const gzipped = received.headers.get("X-Corvane-Encoding") === GZIP;
        if (type.startsWith("application/octet-stream") && !gzipped) return whole;
        const response = decoded(new NativeResponse(whole, { headers: received.headers }));
        if (type.startsWith("application/octet-stream")) return await response.arrayBuffer();
        if (type.startsWith("text/plain")) return await response.text();
        const text = await response.text();
        return text === "" ? null : parseJson(text);
      }
      const response = decoded(received);
      if (received.ok) {
        if (type.startsWith("application/octet-stream")) return await response.arrayBuffer();
        if (type.startsWith("text/plain")) return await response.text();
        const text = await response.text();
        return text === "" ? null : parseJson(text);
      }
      const text = await response.text();
      if (type.startsWith("application/json")) {
        let record;
        try {
          record = parseJson(text);
        } catch {
          throw text;
        }
        throw record;
      }
      throw text;
    } finally {
      if (partsId !== null) awaitedParts.delete(partsId);
      pending -= 1;
    }
  }

  // The parts of an answer sent in parts, as the shell hands them over (each
  // by a call of __part): kept until the answer's reader lays them in place.
  class AwaitedParts {
    constructor() {
      this.texts = new Map();
      this.wake = null;
    }
    take(index, text) {
      this.texts.set(index, text);
      if (this.wake !== null) this.wake();
    }
  }

  // Called by the shell with a part of an answer, in base64. Parts of answers
  // this page does not await (a page loaded since it asked) are dropped.
  function takePart(id, index, text) {
    const awaited = awaitedParts.get(id);
    if (awaited !== undefined && Number.isSafeInteger(index) && index >= 0 && typeof text === "string") awaited.take(index, text);
  }

  function freshPartsId() {
    const bytes = new Uint8Array(16);
    randomValues(bytes);
    let id = "";
    for (const byte of bytes) id += (byte < 16 ? "0" : "") + byte.toString(16);
    return id;
  }

  // The layout of an answer sent in parts, from its header "<count> <total bytes>
  // <part bytes>"; null for an answer sent whole.
  function partsLayout(response) {
    const header = response.headers.get(PARTS_HEADER);
    if (!header) return null;
    const numbers = header.split(" ").map(Number);
    const [count, total, size] = numbers;
    if (numbers.length !== 3 || !numbers.every((n) => Number.isSafeInteger(n) && n > 0) || count !== Math.ceil(total / size)) {
      throw "The answer came in parts the page cannot read: " + header;
    }
    return { count, total, size };
  }

  // The whole body of an answer sent in parts (its own body is empty), from
  // the parts the shell hands over after it. Each is laid in one buffer as it
  // comes; given onBytes, the bytes are handed to it in the order of the body,
  // a part's once those before it are in. Rejects when a part holds other
  // than its size, or when the parts stop coming.
  async function partedBytes(first, layout, awaited, onBytes, encoding) {
    const whole = new Uint8Array(layout.total);
    const done = new Array(layout.count).fill(false);
    const sizeOf = (index) => Math.min(layout.size, layout.total - index * layout.size);
    let handed = 0;
    let left = layout.count;
    let listening = onBytes !== null;
    const lay = (index, write) => {
      if (done[index]) return;
      const at = index * layout.size;
      const written = write(whole.subarray(at, at + sizeOf(index)));
      if (written !== sizeOf(index)) throw "A part of the answer came other than its size";
      done[index] = true;
      left -= 1;
      const from = handed;
      while (handed < layout.count && done[handed]) handed += 1;
      if (!listening || handed === from) return;
      try {
        onBytes(whole.subarray(from * layout.size, Math.min(layout.total, handed * layout.size)), encoding);
      } catch (error) {
        listening = false;
        console.error("[corvane] a listener to an answer's bytes failed", error);
      }
    };
    const layText = () => {
      for (const [index, text] of awaited.texts) {
        awaited.texts.delete(index);
        if (index >= layout.count) throw "A part of the answer came that it does not have";
        lay(index, (into) => {
          const { read, written } = setFromBase64.call(into, text);
          return read === text.length ? written : -1;
        });
      }
    };
    if ((await first.arrayBuffer()).byteLength !== 0) throw "An answer sent in parts came with a body";
    layText();
    while (left > 0) {
      const came = await new Promise((resolve) => {
        const timer = setTimeout(() => resolve(false), PART_WAIT_MS);
        awaited.wake = () => {
          clearTimeout(timer);
          resolve(true);
        };
      });
      awaited.wake = null;
      if (!came) throw "The answer's parts stopped coming";
      layText();
    }
    return whole.buffer;
  }

  // A body read chunk by chunk, each chunk handed to `onBytes` as it arrives,
  // then put together. A compressed body whose header lists its pieces says
  // how long it is: its chunks are laid into one buffer as they come, rather
  // than copied together once the last is in. A listener that throws hears no
  // more; the read goes on.
  async function bytesAsTheyCome(stream, onBytes, encoding) {
    const reader = stream.getReader();
    let chunks = [];
    let whole = null;
    let length = 0;
    let listening = true;
    // Whether the header was looked at for the body's length (once only).
    let measured = encoding !== GZIP;
    for (;;) {
      const { done, value } = await reader.read();
      if (done) break;
      if (whole !== null && length + value.length > whole.length) {
        // Longer than its header said: gathered as it comes after all.
        chunks = [whole.subarray(0, length)];
        whole = null;
      }
      if (whole !== null) whole.set(value, length);
      else chunks.push(value);
      length += value.length;
      if (!measured) {
        const expected = listedLength(chunks, length);
        measured = expected !== null || chunks.length >= 4;
        if (expected !== null && expected >= length) {
          whole = joinChunks(chunks, new Uint8Array(expected));
          chunks = [];
        }
      }
      if (!listening) continue;
      try {
        onBytes(value, encoding);
      } catch (error) {
        listening = false;
        console.error("[corvane] a listener to an answer's bytes failed", error);
      }
    }
    if (whole !== null) return length === whole.length ? whole.buffer : whole.buffer.slice(0, length);
    if (chunks.length === 1 && chunks[0].byteOffset === 0 && chunks[0].byteLength === chunks[0].buffer.byteLength) return chunks[0].buffer;
    return joinChunks(chunks, new Uint8Array(length)).buffer;
  }

  // The chunks laid one after another from the start of `into`; answers `into`.
  function joinChunks(chunks, into) {
    let at = 0;
    for (const chunk of chunks) {
      into.set(chunk, at);
      at += chunk.length;
    }
    return into;
  }

  // The whole length of a compressed body whose gzip header lists its pieces
  // (subfield "Cp": each piece's compressed and plain sizes, 32 bits each, least
  // significant byte first), from its first bytes; null while they are too few,
  // or when the header lists none.
  function listedLength(chunks, length) {
    if (length < 12) return null;
    const head = chunks.length === 1 ? chunks[0] : joinChunks(chunks, new Uint8Array(length));
    if (head[0] !== 0x1f || head[1] !== 0x8b || head[2] !== 8 || head[3] !== 4) return null;
    const extraEnd = 12 + (head[10] | (head[11] << 8));
    if (extraEnd > length) return null;
    let at = 12;
    while (at + 4 <= extraEnd) {
      const size = head[at + 2] | (head[at + 3] << 8);
      if (at + 4 + size > extraEnd) return null;
      if (head[at] === 0x43 && head[at + 1] === 0x70 && size % 8 === 0) {
        let total = extraEnd + 8;
        for (let entry = at + 4; entry < at + 4 + size; entry += 8) {
          total += (head[entry] | (head[entry + 1] << 8) | (head[entry + 2] << 16)) + head[entry + 3] * 16777216;
        }
        return total;
      }
      at += 4 + size;
    }
    return null;
  }

  // The answer's body as sent, whatever encoding it crossed in; status and
  // headers are read from the answer itself.
  function decoded(response) {
    if (!Decompression || !response.body || response.headers.get("X-Corvane-Encoding") !== GZIP) return response;
    return new NativeResponse(response.body.pipeThrough(new Decompression(GZIP)));
  }

  function invoke(command, args, headers) {
    const name = encodeURIComponent(String(command));
    const text = headers === undefined ? rawTextWrite(command, args) : null;
    if (text !== null) return post(name, text.body, "text/plain; charset=utf-8", text.headers);
    const raw = args instanceof ArrayBuffer || ArrayBuffer.isView(args);
    const body = raw ? args : stringify(args === undefined ? {} : args);
    const type = raw ? "application/octet-stream" : "application/json";
    return post(name, body, type, headers);
  }

  // A large text write sends its text as the body, as it is, and its other
  // arguments as JSON in a header: the text needs no escaping here and no
  // parse on the native side. Null when the write goes as JSON: a small text,
  // arguments that are not a plain object, or a text with a lone surrogate
  // (UTF-8 cannot carry it unchanged; as JSON it is refused as before).
  function rawTextWrite(command, args) {
    if (command !== RAW_TEXT_COMMAND || args === null || typeof args !== "object") return null;
    const prototype = Object.getPrototypeOf(args);
    if ((prototype !== Object.prototype && prototype !== null) || typeof args.toJSON === "function") return null;
    const content = args.content;
    if (typeof content !== "string" || content.length < RAW_TEXT_FROM_CHARS) return null;
    if (typeof content.isWellFormed !== "function" || !content.isWellFormed()) return null;
    const rest = {};
    for (const key of Object.keys(args)) {
      if (key !== "content") rest[key] = args[key];
    }
    return { body: content, headers: { [ARGS_HEADER]: encodeURIComponent(stringify(rest)) } };
  }

  function invokeEncoded(command, args, onBytes) {
    return post(encodeURIComponent(String(command)), stringify(args === undefined ? {} : args), "application/json", undefined, true, onBytes);
  }

  function shell(plugin, operation, args) {
    return post(SHELL + plugin + "/" + operation, stringify(args || {}), "application/json");
  }

  async function listen(event, handler) {
    if (typeof handler !== "function") throw new TypeError("listen needs a handler function");
    const name = String(event);
    // The handler hears events from this call on, so a caller may start what
    // reports them without waiting for the shell's acknowledgement.
    const id = nextListener++;
    if (!listeners.has(name)) listeners.set(name, new Map());
    listeners.get(name).set(id, handler);
    const forget = () => {
      const table = listeners.get(name);
      if (table) {
        table.delete(id);
        if (table.size === 0) listeners.delete(name);
      }
    };
    try {
      await shell("event", "listen", { event: name });
    } catch (error) {
      forget();
      throw error;
    }
    let active = true;
    return () => {
      if (!active) return;
      active = false;
      forget();
      shell("event", "unlisten", { event: name }).catch(() => {});
    };
  }

  // Called by the shell for each native event.
  function dispatch(event, payload) {
    const table = listeners.get(event);
    if (!table) return 0;
    for (const handler of Array.from(table.values())) {
      try {
        handler(payload);
      } catch (error) {
        console.error("[corvane] event handler failed", error);
      }
    }
    return table.size;
  }

  // Called by the shell when the window is about to close: the page's hide
  // handlers save what they hold, and the shell waits for their requests.
  async function closing() {
    try {
      Object.defineProperty(document, "visibilityState", { value: "hidden", configurable: true });
      Object.defineProperty(document, "hidden", { value: true, configurable: true });
    } catch {}
    try {
      document.dispatchEvent(new Event("visibilitychange"));
    } catch (error) {
      console.error(error);
    }
    try {
      window.dispatchEvent(new PageTransitionEvent("pagehide", { persisted: false }));
    } catch (error) {
      console.error(error);
    }
    const started = Date.now();
    // Saves start from promise chains: give them a few turns before counting.
    await new Promise((resolve) => setTimeout(resolve, 50));
    while (pending > 0 && Date.now() - started < CLOSE_FLUSH_LIMIT_MS) {
      await new Promise((resolve) => setTimeout(resolve, 20));
    }
    return pending;
  }

  function convertFileSrc(path) {
    return "asset://localhost/" + encodeURIComponent(String(path));
  }

  const bridge = {
    invoke,
    invokeEncoded,
    listen,
    convertFileSrc,
    close: () => shell("window", "close"),
    minimize: () => shell("window", "minimize"),
    toggleMaximize: () => shell("window", "toggle_maximize"),
    isMaximized: () => shell("window", "is_maximized"),
    setTitle: (title) => shell("window", "set_title", { title: String(title) }),
    startDragging: () => shell("window", "start_dragging"),
  };
  Object.defineProperty(bridge, "__dispatch", { value: dispatch });
  Object.defineProperty(bridge, "__closing", { value: closing });
  Object.defineProperty(bridge, "__part", { value: takePart });
  Object.freeze(bridge);
  Object.defineProperty(window, "__CORVANE__", { value: bridge, enumerable: false });

  function isDragRegion(element) {
    if (!(element instanceof Element)) return false;
    const value = element.getAttribute("data-drag-region");
    return value !== null && value !== "false";
  }

  document.addEventListener("mousedown", (event) => {
    if (event.button !== 0 || !isDragRegion(event.target)) return;
    event.preventDefault();
    if (event.detail === 2) {
      shell("window", "internal_toggle_maximize").catch(() => {});
    } else {
      shell("window", "start_dragging").catch(() => {});
    }
  });
})();
)JS";

}  // namespace

// The view points into a string literal, which lives as long as the program, so callers may keep
// it without copying and call this at any time. Running the script twice in one page is harmless:
// the second run finds __CORVANE__ on the window and returns before adding another mousedown
// listener. In a frame below the top one, or under a scheme other than corvane:, it returns before
// defining anything, so page code there finds no bridge. It has to run ahead of the page's own
// scripts, since it keeps the fetch and JSON functions it finds at that moment.
std::string_view bridge_script() { return kScript; }

}  // namespace corvane
