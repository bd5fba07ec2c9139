import type { Plugin } from "esbuild";

export declare function fontFaceRules(): string;
export declare const fontFacesPlugin: Plugin;
