program Reals;
var d: Double; s: Single; c: Currency; i: Integer;
begin
  WriteLn(FloatToStr(7 / 2)); WriteLn(FloatToStr(1.5e3 + 2E-1)); WriteLn(FloatToStr(1 / 3)); WriteLn(FloatToStr(1e20));
  WriteLn(Round(2.5)); WriteLn(Round(3.5)); WriteLn(Round(-2.6)); WriteLn(Trunc(-2.6)); WriteLn(Floor(-2.1)); WriteLn(Ceil(2.1));
  d := 2.75; WriteLn(FloatToStr(Frac(d) + Int(d) * Sqrt(16) - Abs(-d) + Power(2, 3)));
  s := 0.1; d := s; WriteLn(d = 0.1); WriteLn(d > 0.0999);
  c := 0; for i := 1 to 10 do c := c + 0.1; WriteLn(c = 1);
  c := 1.23456; WriteLn(FloatToStr(c)); c := c * 3; WriteLn(FloatToStr(c));
  WriteLn(FloatToStr(StrToFloat(' 12.50') + StrToFloatDef('x', 1)));
  WriteLn(FormatFloat('0.00', 1234.567)); WriteLn(FormatFloat('#,##0.0#', -1234567.5)); WriteLn(FormatFloat('000', 7));
  WriteLn(FormatFloat('#.##', 0.5)); WriteLn(FormatFloat('0.###', 12)); WriteLn(FormatFloat('0.0;(0.0);"nil"', -3));
  WriteLn(FormatFloat('0.0;(0.0);"nil"', 0)); WriteLn(FormatFloat('0.00E+00', 12345)); WriteLn(FormatFloat('00-00 "kg"', 12345));
  WriteLn(FloatToStrF(1234.5678, ffFixed, 15, 2)); WriteLn(FloatToStrF(1234.5678, ffNumber, 15, 1));
  WriteLn(FloatToStrF(1234.5678, ffGeneral, 6, 0)); WriteLn(FloatToStrF(1234.5678, ffExponent, 4, 2));
  WriteLn(Format('[%d] [%5d] [%-5d] [%.3d] [%x] [%%]', [1, 2, 3, -4, 255]));
  WriteLn(Format('[%s] [%6s] [%.2s] [%0:s]', ['ab', 'cd', 'efg']));
  WriteLn(Format('[%8.3f] [%n] [%f] [%*d]', [3.14159, 1234.5, 2.0, 4, 7]));
end.
