program Classes1;
var list: TStringList; lines: TStrings; text: TStringStream; memory: TMemoryStream; o: TObject; i: Integer;
begin
  list := TStringList.Create;
  try
    list.CommaText := 'pear,"a ""b""",Apple fig'; WriteLn(list.Count); WriteLn(list[1]);
    list.Insert(0, 'k=1'); list.Values['n'] := 'two'; list.Values['K'] := '3'; list[1] := 'plum';
    WriteLn(list.CommaText); WriteLn(list.Names[0] + list.Values['N'] + list.ValueFromIndex[0]); WriteLn(list.IndexOf('APPLE'));
    list.Delete(2); list.Exchange(0, 1); list.Move(0, 2); WriteLn(list.CommaText);
    list.Sorted := True; list.Add('egg'); list.Add('EGG'); WriteLn(list.CommaText); WriteLn(list.Find('fig', i)); WriteLn(i);
    try list[9] := 'x'; except on E: EStringListError do WriteLn('refused'); end;
    list.Sorted := False; list.Delimiter := ';'; list.StrictDelimiter := True; list.DelimitedText := 'a b;;c'; WriteLn(list.Count);
    list.Text := 'one'#13#10'two'#10#10'four'; WriteLn(list.Count);
    lines := list; o := lines; WriteLn(o is TStringList); WriteLn(o is TStream); WriteLn((o as TStrings).Count); WriteLn(o.ClassName);
    list.Objects[1] := list; WriteLn(TStringList(list.Objects[1])[0]); WriteLn(Assigned(list.Objects[0]));

    text := TStringStream.Create('abcdef'); WriteLn(text.ReadString(2)); text.WriteString('XY'); WriteLn(text.DataString);
    memory := TMemoryStream.Create; memory.CopyFrom(text, 0); text.Position := 1; memory.CopyFrom(text, 2); WriteLn(memory.Size);
    WriteLn(memory.Seek(-3, soFromEnd)); list.LoadFromStream(memory); WriteLn(list[0]);
    memory.Size := 2; WriteLn(memory.Position); text.Size := 0; memory.SaveToStream(text); WriteLn(text.DataString);
    memory.Free; text.Free;
    with TStringList.Create do try Add('in with'); WriteLn(Strings[Count - 1]); finally Free; end;
  finally
    FreeAndNil(list);
  end;
  WriteLn(list = nil); list.Free;
end.
