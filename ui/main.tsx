import { render } from "preact";
import { OverlayRoot } from "./views/OverlayRoot";
import "./main.css";

render(<OverlayRoot />, document.getElementById("app")!);
