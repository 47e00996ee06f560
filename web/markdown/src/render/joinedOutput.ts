// The token stream written out as one string, for `joinedOutput`. markdown-it's
// own `render` appends each token's HTML to the result, so a note's HTML is a
// chain of hundreds of short pieces that the engine keeps as separate objects
// until the string is read as a whole. That costs nothing for HTML that is
// shown at once and dropped; a caller that keeps many rendered notes (the
// publisher holds a whole site) leaves the collector all those pieces to move
// at each of its young-generation passes. Here the pieces are gathered and
// joined once at the end: the same text, with the same rules called in the
// same order.

import type { Options, Renderer, Token } from "markdown-it";

/** `Renderer.render` that returns its HTML joined into one string. */
export function renderJoined(this: Renderer, tokens: Token[], options: Options, env: unknown): string {
  const rules = this.rules;
  const pieces: string[] = [];
  for (let index = 0; index < tokens.length; index++) {
    const type = tokens[index].type;
    if (type === "inline") {
      const children = tokens[index].children as Token[];
      for (let child = 0; child < children.length; child++) {
        const rule = rules[children[child].type];
        pieces.push(rule !== undefined ? rule(children, child, options, env, this) : this.renderToken(children, child, options));
      }
    } else {
      const rule = rules[type];
      pieces.push(rule !== undefined ? rule(tokens, index, options, env, this) : this.renderToken(tokens, index, options));
    }
  }
  return pieces.join("");
}
