import { fileURLToPath, URL } from "node:url";
import react from "@vitejs/plugin-react";
import tailwindcss from "@tailwindcss/vite";
import type { HtmlTagDescriptor, Plugin } from "vite";
import { defineConfig } from "vitest/config";
import { classMergeTableOf } from "./tools/class-merge-table";

// The table `cn` merges class lists by, made from the source being built.
function classMergeTable(): Plugin {
  const id = "virtual:class-merge-table";
  return {
    name: "class-merge-table",
    resolveId: (source) => (source === id ? "\0" + id : undefined),
    load: (resolved) =>
      resolved === "\0" + id
        ? `export default ${JSON.stringify(classMergeTableOf(fileURLToPath(new URL("./src", import.meta.url))))};`
        : undefined,
  };
}

// The first screen (the drivers list) asked for as the page's document
// arrives, beside its main script: the list's code, which the router would
// only ask for once the main script has run, and the two fonts of its Latin
// text, which the engine would only ask for once the list is laid out (its
// first paint waits for them).
const FIRST_SCREEN = "src/pages/home/HomePage.tsx";
const FIRST_FONTS = [/^inter-latin-wght-normal-.*\.woff2$/, /^dm-sans-latin-wght-normal-.*\.woff2$/];

function firstScreenPreload(): Plugin {
  return {
    name: "first-screen-preload",
    apply: "build",
    transformIndexHtml: {
      order: "post",
      handler(_html, { bundle }) {
        if (!bundle) return [];
        const tags: HtmlTagDescriptor[] = [];
        const entry = Object.values(bundle).find((c) => c.type === "chunk" && c.isEntry);
        const first = Object.values(bundle).find(
          (c) => c.type === "chunk" && c.facadeModuleId?.replaceAll("\\", "/").endsWith(FIRST_SCREEN),
        );
        if (!first || first.type !== "chunk") throw new Error(`first-screen-preload: no chunk for ${FIRST_SCREEN}`);
        // The first screen's chunk and the chunks it imports, the main script's own excepted.
        const seen = new Set<string>(entry ? [entry.fileName] : []);
        const walk = (file: string) => {
          if (seen.has(file)) return;
          seen.add(file);
          const chunk = bundle[file];
          if (chunk?.type !== "chunk") return;
          tags.push({ tag: "link", attrs: { rel: "modulepreload", crossorigin: true, href: `./${file}` }, injectTo: "head" });
          chunk.imports.forEach(walk);
        };
        walk(first.fileName);
        for (const pattern of FIRST_FONTS) {
          const font = Object.keys(bundle).find((f) => pattern.test(f.slice(f.lastIndexOf("/") + 1)));
          if (!font) throw new Error(`first-screen-preload: no font ${pattern}`);
          tags.push({
            tag: "link",
            attrs: { rel: "preload", as: "font", type: "font/woff2", crossorigin: true, href: `./${font}` },
            injectTo: "head",
          });
        }
        return tags;
      },
    },
  };
}

export default defineConfig({
  plugins: [react(), tailwindcss(), classMergeTable(), firstScreenPreload()],
  // `npm run dev` against a running `kestrova serve`: KESTROVA_SERVE=http://127.0.0.1:PORT
  server: process.env.KESTROVA_SERVE
    ? { proxy: { "/api": { target: process.env.KESTROVA_SERVE, changeOrigin: true } } }
    : undefined,
  // The built page is served from an embedded asset store and from the
  // loopback server, both rooted wherever index.html is: keep paths relative.
  base: "./",
  resolve: {
    alias: { "@": fileURLToPath(new URL("./src", import.meta.url)) },
  },
  build: {
    outDir: "dist",
    emptyOutDir: true,
    chunkSizeWarningLimit: 2000,
  },
  test: {
    include: ["src/**/*.test.ts", "src/**/*.test.tsx"],
    benchmark: { include: ["bench/**/*.bench.ts"] },
  },
});
