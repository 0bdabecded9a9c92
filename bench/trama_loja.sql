-- The store of the idle benchmark in the local management system's stand-in tables (loaded after
-- tests/support/trama_esquema.sql): its two buffet products, the scale's settings and the
-- pairing "vinc-1".
INSERT INTO prod_unidade (id_prod_unidade, descricao, numero_casas_decimais)
  VALUES (1, 'UN', 0), (2, 'KG', 3);
INSERT INTO produto (id_produto, descricao, preco_venda, inativo, id_prod_unidade)
  VALUES (1, 'Buffet livre', 49.90, false, 1), (2, 'Buffet por quilo', 59.90, false, 2);
INSERT INTO config_quilora (senha, id_produto_buffet_livre, produto_buffet_livre_habilitado,
                            id_produto_buffet_kg) VALUES ('1234', 1, true, 2);
INSERT INTO config_quilora_vinculacao (id_vinculacao) VALUES ('vinc-1');
INSERT INTO dados_empresa (razao_social) VALUES ('Restaurante Teste');
