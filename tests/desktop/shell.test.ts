// The desktop shell through its real window: the page and its security policy,
// the navigation guard and new-window refusal, the command bridge and the
// page's permissions for shell operations.
import { readdirSync } from "node:fs";
import { join } from "node:path";
import { repositoryRoot, startApp, type DesktopApp } from "./support/app";

// Posts straight to the command scheme, as a page script could, and reports
// the status, content type and body text.
const RAW_POST = `
  const [path, body, done] = arguments;
  fetch("ipc://localhost/" + path, { method: "POST", body, headers: { "Content-Type": "application/json" } })
    .then(async (r) => done({ status: r.status, type: r.headers.get("Content-Type"), text: await r.text() }))
    .catch((e) => done({ status: 0, type: null, text: String(e) }));
`;

describe("the desktop shell", () => {
  let app: DesktopApp;

  beforeAll(async () => {
    app = await startApp();
  });
  afterAll(async () => {
    await app?.close();
  });

  it("shows the embedded page from the app origin in a 1280 x 820 window", async () => {
    expect(await app.session.url()).toBe("corvane://localhost/");
    expect(await app.execute("return document.title;")).toBe("Corvane");
    expect(await app.execute("return document.getElementById('root') !== null;")).toBe(true);
    const rect = await app.session.windowRect();
    expect([rect.width, rect.height]).toEqual([1280, 820]);
    const screen = await app.execute<{ width: number; height: number }>(
      "return { width: screen.width, height: screen.height };",
    );
    if (screen.width >= rect.width && screen.height >= rect.height) {
      expect(Math.abs(rect.x - (screen.width - rect.width) / 2)).toBeLessThanOrEqual(1);
      expect(Math.abs(rect.y - (screen.height - rect.height) / 2)).toBeLessThanOrEqual(1);
    }
  });

  it("cannot be made smaller than 480 x 640", async () => {
    const shrunk = await app.session.setWindowRect({ width: 200, height: 200 });
    expect([shrunk.width, shrunk.height]).toEqual([480, 640]);
    const grown = await app.session.setWindowRect({ width: 1280, height: 820 });
    expect([grown.width, grown.height]).toEqual([1280, 820]);
  });

  it("sends the policy with the page and blocks an inline script added to it", async () => {
    const outcome = await app.executeAsync<{ ran: boolean; policy: string; directive: string }>(`
      const done = arguments[0];
      let violation = null;
      document.addEventListener("securitypolicyviolation", (e) => { violation = e; }, { once: true });
      const script = document.createElement("script");
      script.textContent = "window.__inlineRan = true;";
      document.body.appendChild(script);
      setTimeout(() => done({
        ran: window.__inlineRan === true,
        policy: violation ? violation.originalPolicy : "",
        directive: violation ? violation.effectiveDirective : "",
      }), 200);
    `);
    expect(outcome.ran).toBe(false);
    expect(outcome.directive).toMatch(/^script-src/);
    expect(outcome.policy.startsWith("default-src 'self'; script-src 'self' 'sha256-")).toBe(true);
    const directives = outcome.policy.split("; ").map((part) => part.split(" ")[0]);
    expect(directives).toEqual([
      "default-src", "script-src", "style-src", "img-src", "media-src", "font-src",
      "connect-src", "object-src", "frame-src", "worker-src", "base-uri", "form-action",
    ]);
    // One hash per script of the web build that is embedded.
    const scripts = readdirSync(join(repositoryRoot, "web/app/dist/assets")).filter((name) => name.endsWith(".js"));
    expect(outcome.policy.match(/'sha256-[A-Za-z0-9+/=]+'/g)?.length).toBe(scripts.length);
  });

  it("answers a file that is not embedded with the page", async () => {
    const page = await app.executeAsync<string>(`
      const done = arguments[0];
      const frame = document.createElement("iframe");
      frame.src = "/assets/not-embedded-00000000.js";
      frame.onload = () => done(frame.contentDocument ? frame.contentDocument.title : "no document");
      document.body.appendChild(frame);
    `);
    expect(page).toBe("Corvane");
  });

  it("stays on the page when it tries to navigate elsewhere", async () => {
    await app.execute(`location.href = "https://example.org";`);
    await new Promise((resolve) => setTimeout(resolve, 700));
    expect(await app.session.url()).toBe("corvane://localhost/");
    // Addresses the page may show in frames are still no place for the page itself.
    for (const address of [
      "corvane://localhost:8080/",
      "https://www.youtube-nocookie.com/embed/aaaaaaaaaaa",
      "asset://localhost/%2Fetc%2Fhostname",
      "about:blank",
      "about:srcdoc",
    ]) {
      await app.execute(`location.href = arguments[0];`, address);
      await new Promise((resolve) => setTimeout(resolve, 400));
      expect(await app.session.url()).toBe("corvane://localhost/");
    }
    expect(await app.execute("return typeof window.__CORVANE__;")).toBe("object");
  });

  it("opens no new window", async () => {
    const opened = await app.execute(`
      const handle = window.open("https://example.org", "_blank");
      const own = window.open("corvane://localhost/", "_blank");
      return [handle === null, own === null];
    `);
    expect(opened).toEqual([true, true]);
    await app.execute(`
      const link = document.createElement("a");
      link.href = "https://example.org/";
      link.target = "_blank";
      link.textContent = "outside";
      document.body.appendChild(link);
      link.click();
      link.remove();
    `);
    await new Promise((resolve) => setTimeout(resolve, 300));
    expect(await app.session.url()).toBe("corvane://localhost/");
    expect(await app.session.windowHandles()).toHaveLength(1);
  });

  it("refuses unknown command names with the shell's own text", async () => {
    expect(await app.invoke("vault_explode", {})).toEqual({ ok: false, error: "Command vault_explode not found" });
    expect(await app.invoke("Vault_open", {})).toEqual({ ok: false, error: "Command Vault_open not found" });
    expect(await app.invoke("x".repeat(29), {})).toEqual({ ok: false, error: `Command ${"x".repeat(29)} not found` });
  });

  it("refuses ill-formed arguments naming the key and the command", async () => {
    expect(await app.invoke("vault_open", {})).toEqual({
      ok: false,
      error: "invalid args `rootIdOrPath` for command `vault_open`: missing required key rootIdOrPath",
    });
    expect(await app.invoke("vault_open", { rootIdOrPath: 7 })).toEqual({
      ok: false,
      error: "invalid args `rootIdOrPath` for command `vault_open`: invalid type: an integer, expected a string",
    });
    for (const body of ["{nope", "[1]", '{"rootIdOrPath":"a","rootIdOrPath":"b"}']) {
      const refused = await app.executeAsync<{ status: number; text: string }>(RAW_POST, "vault_open", body);
      expect(refused.status).toBe(400);
      expect(refused.text).toMatch(/^invalid args for command `vault_open`: the request body /);
    }
  });

  it("lets the page use its nine shell operations and nothing else", async () => {
    const allowed = await app.executeAsync(`
      const done = arguments[0];
      const bridge = window.__CORVANE__;
      (async () => {
        const unlisten = await bridge.listen("vault://fs", () => {});
        unlisten();
        await bridge.setTitle("Corvane test");
        return await bridge.isMaximized();
      })().then((maximized) => done({ ok: true, maximized }), (error) => done({ ok: false, error: String(error) }));
    `);
    expect(allowed).toEqual({ ok: true, maximized: false });
    for (const operation of ["dialog/open", "fs/read_file", "notification/notify", "shell/open", "updater/check"]) {
      const refused = await app.executeAsync<{ status: number; text: string }>(RAW_POST, `__shell/${operation}`, "{}");
      expect(refused.status).toBe(403);
      expect(refused.text).toBe(`${operation.replace("/", ".")} not allowed`);
    }
  });

  it("suppresses the page's alerts and confirms and denies notification permission", async () => {
    expect(await app.execute(`alert("hello"); return confirm("sure?");`)).toBe(false);
    const permission = await app.executeAsync(`
      const done = arguments[0];
      Notification.requestPermission().then(done, (error) => done(String(error)));
    `);
    expect(permission).toBe("denied");
  });
});

describe("a page the app made itself", () => {
  it("may be shown from a blob: address", async () => {
    const app = await startApp();
    try {
      const address = await app.execute<string>(`
        const url = URL.createObjectURL(new Blob(["<title>made here</title>"], { type: "text/html" }));
        location.href = url;
        return url;
      `);
      expect(address.startsWith("blob:corvane://localhost/")).toBe(true);
      await app.waitFor("return document.title === 'made here';");
      expect(await app.session.url()).toBe(address);
    } finally {
      await app.close();
    }
  });
});

describe("closing the window", () => {
  it("lets the page save on hide, waits for the save, then ends the program", async () => {
    const app = await startApp();
    try {
      // The page saves what it holds when it is hidden, as the editors do.
      await app.execute(`
        document.addEventListener("visibilitychange", () => {
          if (document.visibilityState !== "hidden") return;
          window.__CORVANE__.invoke("config_write", { patch: { ui: { savedOnClose: true } } });
        });
        window.addEventListener("pagehide", () => {
          window.__CORVANE__.invoke("config_write", { patch: { window: { pagehide: true } } });
        });
        window.__CORVANE__.close();
      `);
      const deadline = Date.now() + 8000;
      let alive = true;
      while (alive && Date.now() < deadline) {
        try {
          await app.execute("return 1;");
          await new Promise((resolve) => setTimeout(resolve, 200));
        } catch {
          alive = false;
        }
      }
      expect(alive).toBe(false);
      const saved = JSON.parse(app.readDataFile("config.json"));
      expect(saved.ui).toEqual({ savedOnClose: true });
      expect(saved.window).toEqual({ pagehide: true });
    } finally {
      await app.close();
    }
  });
});
