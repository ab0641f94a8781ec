import "./style/global.css";
import { boot } from "./boot/boot";

void boot();
