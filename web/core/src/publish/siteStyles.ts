/** The content security policy of every published page: its own scripts, inline styles, nothing from elsewhere. */
export const SITE_CSP =
  "default-src 'none'; img-src 'self' data:; media-src 'self'; style-src 'unsafe-inline'; script-src 'self'; connect-src 'self'; base-uri 'none'; form-action 'none'";

const LIGHT = "--bg:#fbfaf8;--raised:#fff;--sunken:#f3f1ed;--hover:#efece6;--border:#e4e0d8;--text:#1d1c1a;--muted:#5e5a54;--faint:#8d8982;--accent:#b85f0b;--tag-bg:rgba(184,95,11,.12)";
const DARK = "--bg:#121214;--raised:#1a1a1d;--sunken:#0e0e10;--hover:#222226;--border:#2b2b31;--text:#ece9e4;--muted:#a5a19a;--faint:#6f6b65;--accent:#f2a65a;--tag-bg:rgba(242,166,90,.14)";

/** The one stylesheet every published page carries inline. */
export const SITE_STYLES = [
  `:root{${LIGHT}}`,
  `:root[data-theme="dark"]{${DARK}}`,
  `@media (prefers-color-scheme:dark){:root[data-theme="auto"]{${DARK}}}`,
  "*{box-sizing:border-box}",
  "body{margin:0;background:var(--bg);color:var(--text);font:16px/1.65 system-ui,-apple-system,'Segoe UI',Roboto,sans-serif}",
  "a{color:var(--accent)}",
  ".layout{display:flex;align-items:flex-start}",
  ".sidebar{width:280px;flex:none;position:sticky;top:0;height:100vh;overflow:auto;padding:20px 16px;background:var(--raised);border-right:1px solid var(--border)}",
  ".site-title{display:block;font-weight:600;color:var(--text);text-decoration:none;margin-bottom:12px}",
  "#cr-search{width:100%;padding:6px 10px;border:1px solid var(--border);border-radius:6px;background:var(--sunken);color:var(--text);font:inherit}",
  "#cr-search:focus-visible{outline:2px solid var(--accent);outline-offset:1px}",
  "#cr-results{list-style:none;margin:8px 0;padding:0}#cr-results li{padding:4px 0;border-bottom:1px solid var(--border)}",
  ".snip{color:var(--muted);font-size:13px;overflow-wrap:anywhere}",
  "#cr-nav ul{list-style:none;margin:0;padding-left:12px}#cr-nav>ul{padding-left:0}",
  "#cr-nav a{display:block;padding:2px 6px;border-radius:4px;color:var(--text);text-decoration:none;overflow-wrap:anywhere}",
  "#cr-nav a:hover{background:var(--hover)}#cr-nav a[aria-current=page]{color:var(--accent);background:var(--tag-bg)}",
  "#cr-nav summary{cursor:pointer;color:var(--muted);padding:2px 0}",
  "main{flex:1;min-width:0;padding:32px 24px 64px}article{max-width:760px;margin:0 auto;overflow-wrap:anywhere}",
  ".note-tags{list-style:none;padding:0;display:flex;flex-wrap:wrap;gap:6px}.note-tags li{background:var(--tag-bg);color:var(--accent);border-radius:999px;padding:0 10px;font-size:13px}",
  ".cr-unpublished{color:var(--muted)}.cr-embed-unresolved{color:var(--faint);font-style:italic}",
  ".cr-embed-note{border-left:3px solid var(--accent);padding-left:12px;margin:12px 0}.cr-embed-title{font-weight:600;color:var(--muted)}",
  "img,video,audio{max-width:100%}",
  "pre{background:var(--sunken);padding:12px;border-radius:6px;overflow:auto}code{font-family:ui-monospace,monospace;font-size:.9em}",
  "table{border-collapse:collapse}th,td{border:1px solid var(--border);padding:4px 8px}",
  "blockquote{margin:0;padding-left:12px;border-left:3px solid var(--border);color:var(--muted)}",
  ".cr-callout{border:1px solid var(--border);border-radius:6px;padding:8px 12px;background:var(--sunken);margin:12px 0}",
  "mark{background:var(--tag-bg);color:inherit}li.cr-task{list-style:none}",
  ".hljs-keyword{color:var(--accent)}.hljs-string{color:#3a8f6e}.hljs-number{color:#b0613a}.hljs-comment{color:var(--faint);font-style:italic}.hljs-title{color:#4a74c0}",
  ".katex-html{display:none}",
  ".backlinks{margin-top:32px;border-top:1px solid var(--border);padding-top:12px}",
  "@media (max-width:800px){.layout{flex-direction:column}.sidebar{position:static;width:auto;height:auto;border-right:0;border-bottom:1px solid var(--border)}}",
].join("\n");
