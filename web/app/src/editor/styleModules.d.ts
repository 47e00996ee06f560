// Stylesheets the page loads on demand: the bundler turns their import into a
// link element and answers once it applies; they export nothing.
declare module "katex/dist/katex.min.css";
