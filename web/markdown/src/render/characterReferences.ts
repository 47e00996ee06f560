// Decoding of character references inside attribute values, for the DOM-free
// sanitiser. A scheme hidden behind references ("&#106;avascript:") must be seen
// decoded by the URL checks, exactly as a browser would read it.

const NAMED_REFERENCES: ReadonlyMap<string, string> = new Map(
  Object.entries({
    amp: "&", lt: "<", gt: ">", quot: '"', apos: "'", nbsp: "\u00a0", colon: ":", Tab: "\t",
    NewLine: "\n", sol: "/", bsol: "\\", lpar: "(", rpar: ")", period: ".", comma: ",", semi: ";",
    num: "#", excl: "!", quest: "?", equals: "=", plus: "+", percnt: "%", lowbar: "_", hyphen: "-",
    commat: "@", dollar: "$",
  }),
);
// These four are recognised without their ";", as browsers do for legacy reasons.
const SEMICOLON_OPTIONAL = new Set(["amp", "lt", "gt", "quot"]);
const REFERENCE = /&(?:#(\d{1,8});?|#[xX]([0-9a-fA-F]{1,6});?|([A-Za-z]+)(;?))/g;
const REPLACEMENT_CHARACTER = "\ufffd";

function fromCodePoint(codePoint: number): string {
  if (codePoint === 0 || codePoint > 0x10ffff || (codePoint >= 0xd800 && codePoint <= 0xdfff)) {
    return REPLACEMENT_CHARACTER;
  }
  return String.fromCodePoint(codePoint);
}

/** Decodes the decimal, hexadecimal and known named references of an attribute value. */
export function decodeAttributeReferences(value: string): string {
  if (!value.includes("&")) return value;
  return value.replace(REFERENCE, (whole, decimal?: string, hex?: string, name?: string, semicolon?: string) => {
    if (decimal !== undefined) return fromCodePoint(Number.parseInt(decimal, 10));
    if (hex !== undefined) return fromCodePoint(Number.parseInt(hex, 16));
    const decoded = name === undefined ? undefined : NAMED_REFERENCES.get(name);
    if (decoded === undefined) return whole;
    if (semicolon === ";" || SEMICOLON_OPTIONAL.has(name!)) return decoded;
    return whole;
  });
}
